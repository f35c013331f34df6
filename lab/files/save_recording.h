// A recording written to a file, for the commands that keep games.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recording/recording_file.h"

namespace delve::lab {

// Writes a recording of the game with `seed` played with `keys` (every key the
// game read, in order) to `path`, whole or not at all, and over a file
// already there only when `existing` says so (recording/recording_file.h).
// Computes the per-turn check values by playing the game headless. Returns
// false and sets `error` on failure.
bool save_recording(const std::string& path, std::uint32_t seed, std::string_view keys,
                    Existing existing, std::string& error);

// What a command adds to the refusal to write over `path`: how to ask for
// it (" (--replace writes over it)"), when a file is there and `replace` was
// not given; else nothing.
const char* replace_hint(const std::string& path, bool replace);

}  // namespace delve::lab
