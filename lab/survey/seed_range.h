// The command line that floors and stats share: a range of seeds and a floor.
#pragma once

#include <cstdint>
#include <optional>

#include "game/game_state.h"
#include "lab/cli/options.h"
#include "lab/survey/floor_survey.h"

namespace delve::lab {

struct SeedRangeArgs {
    std::optional<long long> seed;   // the first seed
    std::optional<long long> count;  // how many seeds
    std::optional<long long> floor;  // a floor number; none: the command's choice
    bool csv = false;
};

inline constexpr NumberRule COUNT_RULE{1, SEED_MAX + 1, "a count", "a whole number from 1 up"};
inline constexpr NumberRule FLOOR_RULE{
    1, FLOOR_LIMIT, "a floor", "1, 4, 7, 10, 13, 16, 19, 22 or 25",
    [](long long floor) { return is_game_floor(static_cast<int>(floor)); }};

// The seeds a range covers: from `first`, `count` of them.
struct SeedRange {
    std::uint32_t first = 1;
    long long count = 1;
};

// The range the arguments give, `count` defaulting to 1 and `first` to 1;
// nullopt after a usage error when it goes past the last seed.
std::optional<SeedRange> seed_range(const Command& command, const SeedRangeArgs& args);

// "A-B", two seeds with A <= B, as --seeds gives them; false when `text` is
// not one.
bool read_seed_range(const char* text, std::uint32_t& first, std::uint32_t& last);

}  // namespace delve::lab
