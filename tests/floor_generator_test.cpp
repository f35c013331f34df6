/*
 * Tests generate_floor across seeds and floor numbers. The first test checks every map for legal
 * glyphs, a rock border, monsters within the floor's letters, one stairs cell beside the dig
 * cursor's last cell, and corridors only on lattice columns or rows 4 and 18. Further tests check
 * that each floor reaches all its allowed letters, that the player's statistics are left alone,
 * and that the same seed gives the same map and dice state whatever map came before. Each test
 * seeds the dice and sets the floor before calling generate_floor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

// Every third floor from 1 to 25, nine in all.
constexpr int FLOORS[] = {1, 4, 7, 10, 13, 16, 19, 22, 25};

// The '\0' test is needed because strchr also matches the terminator of ITEM_GLYPHS, so without it
// an empty cell would pass as an item.
bool in_glyph_set(char c) {
    return c == ROCK || c == FLOOR || c == CORRIDOR || c == STAIRS || is_monster(c) ||
           (c != '\0' && std::strchr(ITEM_GLYPHS, c) != nullptr);
}

// The three columns are 26 apart, the dig_x values 13 + 26 * (lane_x - 1) for lanes 1 to 3.
bool on_lattice_column(int x) {
    return x == 13 || x == 39 || x == 65;
}

// Generates every floor number for many seeds and checks what must hold of
// any map the generator lays out.
TEST(FloorGenerator, InvariantsHoldOverManySeedsAndFloors) {
    testing::ScriptedGame game;
    GameState& g = game.state;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        for (const int floor : FLOORS) {
            // The product is also the seed named in the trace, so a failure can be regenerated
            // from it.
            seed_dice(g, seed * 7919u);
            g.floor = floor;
            generate_floor(g);
            SCOPED_TRACE(::testing::Message() << "seed " << seed * 7919u << " floor " << floor);

            int stairs = 0;
            int stairs_x = -1;
            int stairs_y = -1;
            for (int y = 0; y < MAP_ROWS; ++y) {
                // Each row is a C string: MAP_COLS glyphs, then its terminator at index MAP_COLS.
                ASSERT_EQ(g.map[y][MAP_COLS], '\0') << "terminator of row " << y;
                for (int x = 0; x < MAP_COLS; ++x) {
                    const char c = g.map[y][x];
                    ASSERT_TRUE(in_glyph_set(c)) << "glyph " << int{c} << " at " << x << "," << y;
                    if (x == 0 || y == 0 || x == MAP_COLS - 1 || y == MAP_ROWS - 1) {
                        ASSERT_EQ(c, ROCK) << "border cell " << x << "," << y;
                    }
                    if (is_monster(c)) {
                        // A monster's letter lies at most `floor` places past 'A': floor 1 allows
                        // A and B only.
                        ASSERT_LE(c - 'A', floor) << "monster at " << x << "," << y;
                    }
                    if (c == STAIRS) {
                        ++stairs;
                        stairs_x = x;
                        stairs_y = y;
                        EXPECT_TRUE(x == 14 || x == 40 || x == 66) << "stairs column " << x;
                        EXPECT_TRUE(y == 5 || y == 12 || y == 19) << "stairs row " << y;
                    }
                    // Off the lattice columns, corridors run only along row 4
                    // (dug leftward) and row 18 (dug rightward).
                    if (c == CORRIDOR && !on_lattice_column(x)) {
                        ASSERT_TRUE(y == 4 || y == 18) << "corridor at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(stairs, 1);
            EXPECT_EQ(g.player_x, START_X);
            EXPECT_EQ(g.player_y, START_Y);
            // Worked example: lane_x 2 and lane_y 3 put the cursor at 39,18, so the stairs must be
            // at 40,19, one of the allowed columns and rows above.
            EXPECT_EQ(g.dig_x, 13 + 26 * (g.lane_x - 1));
            EXPECT_EQ(g.dig_y, 4 + 7 * (g.lane_y - 1));
            EXPECT_EQ(stairs_x, g.dig_x + 1) << "stairs beside the cursor's last cell";
            EXPECT_EQ(stairs_y, g.dig_y + 1) << "stairs beside the cursor's last cell";
        }
    }
}

TEST(FloorGenerator, LaterFloorsReachEveryLetterTheirNumberAllows) {
    testing::ScriptedGame game;
    GameState& g = game.state;
    for (const int floor : FLOORS) {
        SCOPED_TRACE(floor);
        std::set<char> letters;
        for (std::uint32_t seed = 0; seed < 300; ++seed) {
            seed_dice(g, seed);
            g.floor = floor;
            generate_floor(g);
            for (const auto& row : g.map) {
                for (int x = 0; x < MAP_COLS; ++x) {
                    if (is_monster(row[x])) letters.insert(row[x]);
                }
            }
        }
        // Floor 4 must show five letters, A to E, with E the highest.
        EXPECT_EQ(letters.size(), static_cast<std::size_t>(floor + 1));
        EXPECT_EQ(*letters.rbegin(), 'A' + floor);
    }
}

// Unusual values, such as a negative energy and a life below its maximum, show that generation
// neither resets nor clamps them.
TEST(FloorGenerator, LeavesTheStatisticsAlone) {
    testing::ScriptedGame game;
    GameState& g = game.state;
    g.floor = 7;
    g.life = 3;
    g.max_life = 20;
    g.energy = -4;
    g.guard_paren = 6;
    g.guard_amp = 5;
    g.score = 40;
    g.level = 4;
    seed_dice(g, 99);
    generate_floor(g);
    EXPECT_EQ(g.floor, 7);
    EXPECT_EQ(g.life, 3);
    EXPECT_EQ(g.max_life, 20);
    EXPECT_EQ(g.energy, -4);
    EXPECT_EQ(g.guard_paren, 6);
    EXPECT_EQ(g.guard_amp, 5);
    EXPECT_EQ(g.score, 40);
    EXPECT_EQ(g.level, 4);
}

// The whole layout is a function of the dice: the same seed gives the same
// map, whatever the previous floor held.
TEST(FloorGenerator, SameSeedSameMapWhateverCameBefore) {
    testing::ScriptedGame first;
    testing::ScriptedGame second;
    // The second game starts from a map full of 'Z', so any cell the generator failed to write
    // would differ in the memcmp; equal rng_state shows both drew the same number of dice.
    second.fill_map('Z');
    seed_dice(first.state, 4242);
    seed_dice(second.state, 4242);
    generate_floor(first.state);
    generate_floor(second.state);
    EXPECT_EQ(std::memcmp(first.state.map, second.state.map, sizeof first.state.map), 0);
    EXPECT_EQ(first.state.rng_state, second.state.rng_state);
}

}  // namespace
}  // namespace delve
