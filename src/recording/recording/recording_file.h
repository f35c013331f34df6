// Recordings written to files, by whoever writes them: delve-lab play (key
// by key as the game goes), solve and sim (whole, once the game is known),
// the environments (every Nth game to a folder). One rule for a file already
// at the path: it stays as it is and the write is refused in words, unless
// the caller asked to replace it. A device or a pipe (/dev/stdout) holds no
// file to keep, and is written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "recording/format.h"
#include "recording/whole_file.h"

namespace delve {

// What becomes of a file already at the path.
enum class Existing : std::uint8_t {
    Keep,     // it is never written over: the recording is refused
    Replace,  // the caller asked: the recording takes its place
};

// How a recording reaches its file.
enum class Writing : std::uint8_t {
    // Beside its place, and put there complete by commit (whole_file.h):
    // a failure or a run that gives up leaves nothing.
    Whole,
    // In place, each piece handed to the system as it is written, so that a
    // game cut short by a signal or a closed terminal leaves every key up to
    // then.
    AsItGoes,
};

class RecordingFile {
  public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();  // Whole: discards what was written unless committed

    // Opens `path` for a recording, before any work: a name that cannot be
    // used fails at once. False, with `error` set, when it cannot: "cannot
    // write 'PATH': File exists" for a file kept, "cannot create 'PATH':
    // REASON" otherwise.
    bool open(const std::string& path, Existing existing, Writing writing, std::string& error);
    bool is_open() const { return whole_.is_open() || in_place_ != nullptr; }

    // Appends `text`. False from the first failure on; commit reports it.
    bool write(std::string_view text);

    // Whole: puts the file in its place (never over a file that came there
    // since open, unless Replace). AsItGoes: closes it. False, with `error`
    // set ("cannot write 'PATH': REASON"), when a write or the rest failed.
    bool commit(std::string& error);

  private:
    std::string path_;
    Existing existing_ = Existing::Keep;
    files::ReplacingFile whole_;
    std::FILE* in_place_ = nullptr;
    int error_ = 0;  // the errno of the first failed write in place, 0 if none
};

// Writes `recording` whole as `path` (RecordingFile); false with `error` set
// when it cannot.
bool write_recording(const std::string& path, const Recording& recording, Existing existing,
                     std::string& error);

}  // namespace delve
