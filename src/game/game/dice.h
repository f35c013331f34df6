// The game's own random generator, so that a seed gives the same game on
// every platform, and `roll`, through which every random choice is made.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace delve {

constexpr int RAND_LIMIT = 0x7FFF;

// Sets the generator's state to the seed.
inline void seed_dice(GameState& g, std::uint32_t seed) {
    g.rng_state = seed;
}

// One draw, 0 to RAND_LIMIT: a linear congruential step modulo 2^32.
inline int draw(GameState& g) {
    g.rng_state = g.rng_state * 214013u + 2531011u;
    return static_cast<int>((g.rng_state >> 16) & 0x7FFFu);
}

// One draw reduced to the remainder of its division by n, truncating toward
// zero: 0 to n-1 for positive n, 0 to -n-1 for negative n. A range of 0
// still spends its draw and yields 0.
inline int roll(GameState& g, int n) {
    const int r = draw(g);
    if (n == 0) return 0;
    return r % n;
}

}  // namespace delve
