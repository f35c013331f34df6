/*
 * Records a game by replaying its seed with the given keys, then writes it under the chosen rule
 * for existing files.
 */
#include "lab/files/save_recording.h"

#include <filesystem>
#include <system_error>

#include "recording/replay.h"

namespace delve::lab {

const char* replace_hint(const std::string& path, bool replace) {
    std::error_code ignored;
    // Empty when --replace was given or nothing regular is at path, so the refusal gains no hint.
    if (replace || !std::filesystem::is_regular_file(path, ignored)) return "";
    return " (--replace writes over it)";
}

bool save_recording(const std::string& path, std::uint32_t seed, std::string_view keys,
                    Existing existing, std::string& error) {
    Recording recording;
    if (!record_game(seed, keys, recording, error)) return false;
    return write_recording(path, recording, existing, error);
}

}  // namespace delve::lab
