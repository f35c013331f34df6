#include "lab/files/save_recording.h"

#include "recording/replay.h"
#include "recording/whole_file.h"

namespace delve::lab {

bool save_recording(const std::string& path, std::uint32_t seed, std::string_view keys,
                    std::string& error) {
    Recording recording;
    if (!record_game(seed, keys, recording, error)) return false;
    return files::write_whole_file(path, format_recording(recording), error);
}

}  // namespace delve::lab
