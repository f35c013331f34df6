// Files written whole. A file is written beside its place under a temporary
// name and renamed over it only once complete, so that whoever reads it sees
// the old file or the new one, never a part of one; a failure, or a run that
// gives up, leaves the old file as it was. The new file reaches the disk
// before its rename, and the rename before the commit returns, so that a
// power loss too leaves the old file or the new one. Standard C++, and the
// platform's sync to the disk (platform/disk.h), so that the recording code
// can use it wherever it goes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace delve::files {

// "cannot write 'out.csv': No space left on device": what failed, on which
// file, and the system's reason for error number `error_number`.
std::string failure(std::string_view doing, std::string_view path, int error_number);

// A file written piece by piece, that takes the place of `path` only when
// committed. Where `path` names no regular file but a device or a pipe
// (/dev/null, /dev/stdout), it is written in place: there is nothing to keep.
// A link is followed, and the file it leads to replaced; an existing file's
// permissions carry over to the new one.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();  // discards what was written unless committed

    // Creates the temporary file beside `path`: this is the check that the
    // file can be written at all, made before any work. False, with `error`
    // set ("cannot create 'PATH': REASON"), when it cannot.
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return file_ != nullptr; }

    // The temporary file, for a writer that writes it by name (a database);
    // empty when the file is written in place.
    const std::string& temporary_path() const { return temporary_; }

    // Appends `text`. False from the first failure on; commit reports it.
    bool write(std::string_view text);
    bool failed() const { return error_ != 0; }  // a write has failed

    // Puts the file in the place of `path`. False, with `error` set ("cannot
    // write 'PATH': REASON"), when a write, the close or the rename failed:
    // then `path` is as it was.
    bool commit(std::string& error);

    // Puts the file at `path` only if no file is there: a file already
    // there is never replaced. False, with `error` set ("cannot write 'PATH':
    // File exists"), when the name is taken or a write failed.
    bool commit_new(std::string& error);

    // Gives up: the temporary file is removed and `path` left as it was.
    void discard();

  private:
    bool finish(std::string& error, bool replace);

    std::string shown_;      // the path as given, for messages
    std::string target_;     // the file replaced: `path`, or where its link leads
    std::string temporary_;  // empty when written in place
    std::FILE* file_ = nullptr;
    int error_ = 0;  // the errno of the first failed write, 0 if none
};

// Writes `text` as the whole of the file `path`, as ReplacingFile does; false
// with `error` set when it cannot.
bool write_whole_file(const std::string& path, std::string_view text, std::string& error);

// Writes `text` as the whole of a new file `path`, never in the place of a
// file already there; false with `error` set when it cannot.
bool write_new_file(const std::string& path, std::string_view text, std::string& error);

// Flushes `stream`. Returns 0 when everything written to it has reached the
// system, else the errno of the failure (EIO when the system gave none).
int flush_failure(std::FILE* stream);

// For tests: when set, called with the path of each file and folder that a
// commit has just synced to the disk (the temporary file before its rename,
// then the folder of its place after it). Not to be changed while files are
// committed.
using SyncWatch = void (*)(const std::string& path);
void watch_syncs(SyncWatch watch);

}  // namespace delve::files
