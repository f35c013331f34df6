// A floor as bit masks, one row in two 64-bit words, for counting what a
// floor holds a whole row at a time.
#pragma once

#include <array>
#include <cstdint>

#include "game/game_state.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace delve::lab {

// One row of MAP_COLS cells: column x is bit x % 64 of word x / 64.
struct RowMask {
    std::uint64_t low = 0;   // columns 0 to 63
    std::uint64_t high = 0;  // columns 64 to MAP_COLS - 1

    bool test(int x) const {
        return x < 64 ? ((low >> x) & 1U) != 0 : ((high >> (x - 64)) & 1U) != 0;
    }
    void set(int x) {
        if (x < 64) {
            low |= std::uint64_t{1} << x;
        } else {
            high |= std::uint64_t{1} << (x - 64);
        }
    }
    bool empty() const { return (low | high) == 0; }

    RowMask operator|(RowMask o) const { return {low | o.low, high | o.high}; }
    RowMask operator&(RowMask o) const { return {low & o.low, high & o.high}; }
    RowMask without(RowMask o) const { return {low & ~o.low, high & ~o.high}; }
};

static_assert(MAP_COLS <= 128, "a row must fit in two words");

using GridMask = std::array<RowMask, MAP_ROWS>;

// Rows of the map as masks: the cells that are not rock, the monsters, the
// floor and the corridor cells. Eight cells at a time: each byte's test
// leaves its top bit, and a multiplication gathers the eight top bits.
struct MapMasks {
    GridMask open{};
    GridMask monsters{};
    GridMask floor{};
    GridMask corridor{};
};

namespace row_bits {

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t TOP = 0x8080808080808080ULL;
constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;

// The top bit of each byte of `v` that is not zero.
constexpr std::uint64_t nonzero(std::uint64_t v) {
    return (((v & LOW7) + LOW7) | v) & TOP;
}
// The top bit of each byte equal to `c`.
constexpr std::uint64_t equal(std::uint64_t v, char c) {
    return ~nonzero(v ^ (ONES * static_cast<unsigned char>(c))) & TOP;
}
// The top bit of each byte from `low` to `high` (both below 0x80).
constexpr std::uint64_t between(std::uint64_t v, char low, char high) {
    const std::uint64_t seven = v & LOW7;
    const std::uint64_t at_least_low = seven + ONES * (0x80U - static_cast<unsigned char>(low));
    const std::uint64_t above_high = seven + ONES * (0x7FU - static_cast<unsigned char>(high));
    return at_least_low & ~above_high & ~v & TOP;
}
// Byte i's top bit as bit i.
constexpr std::uint64_t gather(std::uint64_t tops) {
    return ((tops >> 7) * 0x0102040810204080ULL) >> 56;
}
// `count` bytes from `p` (at most 8), the first one lowest, the rest zero.
inline std::uint64_t load(const char* p, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return v;
}

}  // namespace row_bits

inline MapMasks map_masks_portable(const GameState& g) {
    using namespace row_bits;
    MapMasks m;
    for (int y = 0; y < MAP_ROWS; ++y) {
        const char* cells = g.map[y];
        const auto r = static_cast<std::size_t>(y);
        std::uint64_t words[4][2] = {};  // open, monsters, floor, corridor
        for (int at = 0; at < MAP_COLS; at += 8) {
            const int count = MAP_COLS - at < 8 ? MAP_COLS - at : 8;
            const std::uint64_t v = load(cells + at, count);
            const std::uint64_t valid =
                count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
            const int word = at / 64;
            const int shift = at % 64;
            words[0][word] |= (gather(~equal(v, ROCK) & TOP) & valid) << shift;
            words[1][word] |= gather(between(v, MONSTER_FIRST, MONSTER_LAST)) << shift;
            words[2][word] |= gather(equal(v, FLOOR)) << shift;
            words[3][word] |= gather(equal(v, CORRIDOR)) << shift;
        }
        m.open[r] = {words[0][0], words[0][1]};
        m.monsters[r] = {words[1][0], words[1][1]};
        m.floor[r] = {words[2][0], words[2][1]};
        m.corridor[r] = {words[3][0], words[3][1]};
    }
    return m;
}

#if defined(__SSE2__) || defined(_M_X64)
// Sixteen cells at a time with SSE2: a comparison per mask and the bytes'
// top bits gathered in one instruction.
inline MapMasks map_masks(const GameState& g) {
    MapMasks m;
    const __m128i rock = _mm_set1_epi8(ROCK);
    const __m128i floor = _mm_set1_epi8(FLOOR);
    const __m128i corridor = _mm_set1_epi8(CORRIDOR);
    const __m128i before_first = _mm_set1_epi8(static_cast<char>(MONSTER_FIRST - 1));
    const __m128i after_last = _mm_set1_epi8(static_cast<char>(MONSTER_LAST + 1));
    for (int y = 0; y < MAP_ROWS; ++y) {
        const char* cells = g.map[y];
        std::uint64_t words[4][2] = {};  // open, monsters, floor, corridor
        // Columns 0 to 63, then 62 to 77 (inside the row, whose last cell is
        // 77), shifted down by two to start at column 64.
        constexpr int LAST = MAP_COLS - 16;
        for (int chunk = 0; chunk < 5; ++chunk) {
            const int at = chunk < 4 ? 16 * chunk : LAST;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
            const auto bits = [&](__m128i tops) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(tops)));
            };
            const std::uint64_t found[4] = {
                bits(_mm_cmpeq_epi8(v, rock)) ^ 0xFFFFU,
                bits(_mm_and_si128(_mm_cmpgt_epi8(v, before_first), _mm_cmplt_epi8(v, after_last))),
                bits(_mm_cmpeq_epi8(v, floor)),
                bits(_mm_cmpeq_epi8(v, corridor)),
            };
            for (std::size_t k = 0; k < 4; ++k) {
                if (at == LAST) {
                    words[k][1] = found[k] >> (64 - LAST);
                } else {
                    words[k][0] |= found[k] << at;
                }
            }
        }
        const auto r = static_cast<std::size_t>(y);
        m.open[r] = {words[0][0], words[0][1]};
        m.monsters[r] = {words[1][0], words[1][1]};
        m.floor[r] = {words[2][0], words[2][1]};
        m.corridor[r] = {words[3][0], words[3][1]};
    }
    return m;
}
#else
inline MapMasks map_masks(const GameState& g) {
    return map_masks_portable(g);
}
#endif

}  // namespace delve::lab
