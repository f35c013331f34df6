/*
 * Opens a file for a recording in one of two ways and turns each failure into a message. Whole
 * hands the work to a ReplacingFile, and commit either replaces the old file or refuses it,
 * following the Existing rule. AsItGoes writes straight to the path with stdio and keeps the first
 * write error until commit closes the file. open must come first, and write and commit fail
 * without it. Under Keep, a file already at the path is refused before anything is created.
 */
#include "recording/recording_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace delve {

namespace fs = std::filesystem;

namespace {

// What is at `path`, a link followed.
enum class Found : std::uint8_t { Nothing, File, Folder, DeviceOrPipe };

Found found_at(const std::string& path) {
    std::error_code ignored;
    // symlink_status looks at the name itself, so a link that leads nowhere still counts as taken,
    // while status follows the link.
    if (!fs::exists(fs::symlink_status(path, ignored))) return Found::Nothing;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::is_directory(status)) return Found::Folder;
    // A link that leads nowhere is a name taken all the same.
    if (!fs::exists(status) || fs::is_regular_file(status)) return Found::File;
    return Found::DeviceOrPipe;
}

int last_error() {
    // A failing call may leave errno at 0, so EIO ensures every message still names a reason.
    return errno != 0 ? errno : EIO;
}

}  // namespace

RecordingFile::~RecordingFile() {
    if (in_place_ != nullptr) std::fclose(in_place_);
}

bool RecordingFile::open(const std::string& path, Existing existing, Writing writing,
                         std::string& error) {
    path_ = path;
    existing_ = existing;
    const Found found = found_at(path);
    if (existing == Existing::Keep && found == Found::File) {
        error = files::failure("cannot write", path, EEXIST);
        return false;
    }
    if (writing == Writing::Whole) return whole_.open(path, error);
    // In place: a new file only, unless asked or there is no file to keep.
    const bool new_only = existing == Existing::Keep && found != Found::DeviceOrPipe;
#if defined(_WIN32)
    const char* mode = "wb";  // the name was looked up above instead
#else
    // With "x", fopen fails if a file appeared between the lookup above and this call. A pipe
    // under Keep gives new_only false and so plain "wb".
    const char* mode = new_only ? "wbx" : "wb";
#endif
    errno = 0;
    in_place_ = std::fopen(path.c_str(), mode);
    if (in_place_ == nullptr) {
        const int reason = last_error();
        // EEXIST from "x" means the name was taken after the lookup, so it is reported like a kept
        // file.
        error = files::failure(reason == EEXIST && new_only ? "cannot write" : "cannot create",
                               path, reason);
        return false;
    }
    return true;
}

bool RecordingFile::write(std::string_view text) {
    if (whole_.is_open()) return whole_.write(text);
    // After the first failure every later write is dropped, so commit reports that first reason.
    if (in_place_ == nullptr || error_ != 0) return false;
    errno = 0;
    // Each piece is flushed at once so that a run cut short leaves every key written so far.
    if (std::fwrite(text.data(), 1, text.size(), in_place_) != text.size() ||
        std::fflush(in_place_) != 0) {
        error_ = last_error();
        return false;
    }
    return true;
}

bool RecordingFile::commit(std::string& error) {
    if (whole_.is_open()) {
        // Keep commits without replacing, so a file that came to the path after open is not
        // written over.
        return existing_ == Existing::Replace ? whole_.commit(error) : whole_.commit_new(error);
    }
    if (in_place_ == nullptr) {
        error = files::failure("cannot write", path_, EBADF);
        return false;
    }
    int reason = error_;
    errno = 0;
    // The file is closed even after a failed write, and an error from an earlier write takes
    // precedence over one from the close.
    if (std::fclose(in_place_) != 0 && reason == 0) reason = last_error();
    in_place_ = nullptr;
    if (reason != 0) {
        error = files::failure("cannot write", path_, reason);
        return false;
    }
    return true;
}

bool write_recording(const std::string& path, const Recording& recording, Existing existing,
                     std::string& error) {
    RecordingFile file;
    if (!file.open(path, existing, Writing::Whole, error)) return false;
    file.write(format_recording(recording));  // a failure is kept for commit to report
    return file.commit(error);
}

}  // namespace delve
