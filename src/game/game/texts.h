// The game's own words: the only lines it prints besides its screens. Every
// part of the engine that prints them, or reads them back from a screen,
// takes them from here. Each is a whole string literal, so data() ends in a
// terminator too.
#pragma once

#include <string_view>

namespace delve {

inline constexpr std::string_view DEATH_LINE = "you died";  // the death ending, a line
inline constexpr std::string_view SCORE_TEXT =
    "your score:";  // the victory: then the score, no line end
inline constexpr std::string_view LEVEL_LINE =
    "you gain level";  // after a fight that raised the level

}  // namespace delve
