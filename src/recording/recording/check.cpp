/*
 * Folds a game's state after a turn into one 32-bit FNV-1a value: eight statistics and the
 * player's two coordinates as four bytes each, the dice state, then each map cell as a byte, row
 * after row.
 */
#include "recording/check.h"

#include <initializer_list>

namespace delve {

namespace {

// FNV-1a over explicit little-endian bytes: the same digest on every platform.
struct Digest {
    std::uint32_t value = 2166136261u;

    void byte(unsigned char b) {
        value ^= b;
        value *= 16777619u;
    }
    void word(std::uint32_t w) {
        // Low byte first: 0x11223344 feeds 0x44, 0x33, 0x22, 0x11.
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<unsigned char>(w >> shift));
    }
    void number(int n) { word(static_cast<std::uint32_t>(n)); }
};

}  // namespace

std::uint32_t turn_check(const GameState& g) {
    Digest d;
    for (const int n : {g.floor, g.life, g.max_life, g.energy, g.guard_paren, g.guard_amp, g.score,
                        g.level, g.player_x, g.player_y}) {
        d.number(n);
    }
    d.word(g.rng_state);
    for (const auto& row : g.map) {
        for (int x = 0; x < MAP_COLS; ++x) d.byte(static_cast<unsigned char>(row[x]));
    }
    return d.value;
}

}  // namespace delve
