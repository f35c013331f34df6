// A recording written to a file, for the commands that keep games.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace delve::lab {

// Writes a recording of the game with `seed` played with `keys` (every key the
// game read, in order) to `path`, whole or not at all (whole_file.h).
// Computes the per-turn check values by playing the game headless. Returns
// false and sets `error` on failure.
bool save_recording(const std::string& path, std::uint32_t seed, std::string_view keys,
                    std::string& error);

}  // namespace delve::lab
