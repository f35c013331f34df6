#include "recording/whole_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/disk.h"

namespace delve::files {

namespace fs = std::filesystem;

namespace {

// A new file only: where the C runtime knows "x" (C11), creating fails when
// the name is taken, link or file, so nothing of anyone else's is opened.
#if defined(_WIN32)
constexpr const char* NEW_FILE = "wb";  // the name is looked up first instead
#else
constexpr const char* NEW_FILE = "wbx";
#endif
constexpr int NAME_ATTEMPTS = 100;

// The errno of the call that just failed; EIO when it left none.
int last_error() {
    return errno != 0 ? errno : EIO;
}

// A suffix for a temporary name that no other writer of this process, nor
// likely of another, is using.
std::string unique_suffix() {
    static std::atomic<std::uint64_t> next{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
    std::uint64_t x = next.fetch_add(0x9E3779B97F4A7C15ULL);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += DIGITS[x % 36];
        x /= 36;
    }
    return suffix;
}

SyncWatch sync_watch = nullptr;

// Pushes what was written to `stream`'s file (by any writer: a database
// writes its temporary file by name) to the disk. 0, or the errno.
int sync_file(std::FILE* stream, const std::string& path) {
    const int failed = platform::sync_to_disk(stream);
    if (failed == 0 && sync_watch != nullptr) sync_watch(path);
    return failed;
}

// Pushes the folder holding `path` to the disk, so that a rename into it
// outlasts a power loss. Where a folder cannot be synced the rename is as
// durable as the system makes it: no error.
void sync_folder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? fs::path(".").string() : parent.string();
    if (platform::sync_folder_to_disk(folder) && sync_watch != nullptr) sync_watch(folder);
}

}  // namespace

void watch_syncs(SyncWatch watch) {
    sync_watch = watch;
}

std::string failure(std::string_view doing, std::string_view path, int error_number) {
    std::string message(doing);
    message += " '";
    message += path;
    message += "': ";
    message += std::strerror(error_number);
    return message;
}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::open(const std::string& path, std::string& error) {
    discard();
    shown_ = path;
    target_ = path;
    error_ = 0;
    std::error_code ignored;
    if (fs::is_symlink(path, ignored)) {
        const fs::path resolved = fs::canonical(path, ignored);
        if (!resolved.empty()) target_ = resolved.string();
    }
    const fs::file_status status = fs::status(target_, ignored);
    if (fs::is_directory(status)) {
        error = failure("cannot create", shown_, EISDIR);
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe: there is no old file to keep.
        errno = 0;
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) {
            error = failure("cannot create", shown_, last_error());
            return false;
        }
        return true;
    }
    int reason = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && reason == EEXIST; ++attempt) {
        temporary_ = target_ + ".tmp-" + unique_suffix();
#if defined(_WIN32)
        if (fs::exists(fs::symlink_status(temporary_, ignored))) continue;
#endif
        errno = 0;
        file_ = std::fopen(temporary_.c_str(), NEW_FILE);
        if (file_ != nullptr) return true;
        reason = last_error();
    }
    temporary_.clear();
    error = failure("cannot create", shown_, reason);
    return false;
}

bool ReplacingFile::write(std::string_view text) {
    if (file_ == nullptr || error_ != 0) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        error_ = last_error();
        return false;
    }
    return true;
}

bool ReplacingFile::commit(std::string& error) {
    return finish(error, true);
}

bool ReplacingFile::commit_new(std::string& error) {
    return finish(error, false);
}

bool ReplacingFile::finish(std::string& error, bool replace) {
    if (file_ == nullptr) {
        error = failure("cannot write", shown_, EBADF);
        return false;
    }
    int reason = error_;
    errno = 0;
    if (std::fflush(file_) != 0 && reason == 0) reason = last_error();
    if (std::ferror(file_) != 0 && reason == 0) reason = EIO;
    if (reason == 0 && !temporary_.empty()) reason = sync_file(file_, temporary_);
    errno = 0;
    if (std::fclose(file_) != 0 && reason == 0) reason = last_error();
    file_ = nullptr;
    if (reason == 0 && !temporary_.empty() && !replace) {
        // A link to the new name fails when the name is taken, where a
        // rename would put the file in the other's place.
        std::error_code linked;
        fs::create_hard_link(temporary_, target_, linked);
        discard();
        if (linked) {
            error = "cannot write '" + shown_ + "': " + linked.message();
            return false;
        }
        sync_folder(target_);
        return true;
    }
    if (reason == 0 && !temporary_.empty()) {
        std::error_code ignored;
        const fs::file_status old = fs::status(target_, ignored);
        if (fs::is_regular_file(old)) fs::permissions(temporary_, old.permissions(), ignored);
        std::error_code renamed;
        fs::rename(temporary_, target_, renamed);
        if (renamed) {
            discard();
            error = "cannot write '" + shown_ + "': " + renamed.message();
            return false;
        }
        temporary_.clear();
        sync_folder(target_);
    }
    if (reason != 0) {
        discard();
        error = failure("cannot write", shown_, reason);
        return false;
    }
    return true;
}

void ReplacingFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

bool write_whole_file(const std::string& path, std::string_view text, std::string& error) {
    ReplacingFile file;
    if (!file.open(path, error)) return false;
    file.write(text);  // a failure is kept for commit to report
    return file.commit(error);
}

bool write_new_file(const std::string& path, std::string_view text, std::string& error) {
    ReplacingFile file;
    if (!file.open(path, error)) return false;
    file.write(text);
    return file.commit_new(error);
}

int flush_failure(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0) return last_error();
    // An earlier write failed and its bytes were dropped: the reason is gone.
    if (std::ferror(stream) != 0) return EIO;
    return 0;
}

}  // namespace delve::files
