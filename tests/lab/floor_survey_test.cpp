// Floor surveys: the floor laid out is the game's own first floor, and the
// shortest paths are shortest, eight-way, and go around monsters when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "lab/survey/floor_survey.h"
#include "lab/survey/row_masks.h"
#include "support/scripted_game.h"

namespace delve::lab {
namespace {

// The first screen of the game with `seed`: 22 map rows and the status line.
std::string first_screen(std::uint32_t seed) {
    testing::ScriptedGame game;  // no keys: the game ends at its first key read
    game.run(seed);
    return game.output;
}

TEST(FloorSurvey, FloorOneIsTheGamesFirstFloor) {
    for (std::uint32_t seed : {0u, 1u, 2u, 123u, 99999u, 4294967295u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameState g;
        lay_out_floor(g, seed, 1);
        std::string map;
        cell(g, START_X, START_Y) = PLAYER;
        for (const auto& row : g.map) map += std::string(row, MAP_COLS) + "\n";
        EXPECT_EQ(first_screen(seed), map + "1F L9 E*********+\n");
    }
}

TEST(FloorSurvey, LaterFloorsHoldOnlyTheirLetters) {
    for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            GameState g;
            lay_out_floor(g, seed, floor);
            const FloorSurvey survey = survey_floor(g);
            for (int letter = floor + 1; letter < LETTER_COUNT; ++letter) {
                ASSERT_EQ(survey.monsters[static_cast<std::size_t>(letter)], 0)
                    << "floor " << floor << " seed " << seed;
            }
            ASSERT_EQ(cell(g, survey.stairs_x, survey.stairs_y), STAIRS);
        }
    }
}

// A hand-made map: '#' is corridor, letters monsters, blanks rock.
struct MapFixture {
    GameState g;
    explicit MapFixture(std::initializer_list<const char*> rows) {
        for (auto& row : g.map) std::fill(row, row + MAP_COLS, ROCK);
        int y = 0;
        for (const char* row : rows) {
            for (int x = 0; row[x] != '\0'; ++x) cell(g, x, y) = row[x];
            ++y;
        }
    }
};

TEST(ShortestPath, StepsDiagonallyBetweenRockAndCountsSteps) {
    MapFixture m({
        "          ",
        " .        ",
        "  #       ",
        "   #      ",
        "   #####% ",
        "          ",
    });
    EXPECT_EQ(shortest_path(m.g, 1, 1, 8, 4, false), 7);
    EXPECT_EQ(shortest_path(m.g, 1, 1, 1, 1, false), 0);
    EXPECT_EQ(shortest_path(m.g, 1, 1, 8, 4, true), 7);
}

TEST(ShortestPath, GoesAroundMonstersOnlyWhenAsked) {
    MapFixture m({
        "           ",
        " ....B...% ",
        " ...ACD... ",
        " ......... ",
        "           ",
    });
    EXPECT_EQ(shortest_path(m.g, 1, 1, 9, 1, false), 8);
    EXPECT_EQ(shortest_path(m.g, 1, 1, 9, 1, true), 8);  // below the monsters, diagonally
    MapFixture wall({
        "           ",
        " ....B...% ",
        " ....C.... ",
        " ....D.... ",
        "           ",
    });
    EXPECT_EQ(shortest_path(wall.g, 1, 1, 9, 1, false), 8);
    EXPECT_EQ(shortest_path(wall.g, 1, 1, 9, 1, true), NO_PATH);
}

TEST(ShortestPath, RockCutsTheWayAndBadCellsFindNone) {
    MapFixture m({
        "       ",
        " ..  % ",
        "       ",
    });
    EXPECT_EQ(shortest_path(m.g, 1, 1, 5, 1, false), NO_PATH);
    EXPECT_EQ(shortest_path(m.g, -1, 0, 5, 1, false), NO_PATH);
    EXPECT_EQ(shortest_path(m.g, 1, 1, MAP_COLS, 1, false), NO_PATH);
    EXPECT_EQ(shortest_path(m.g, 0, 1, 1, 1, false), NO_PATH);  // a start on the border
}

// The searches go where every floor has rock: a map without it is refused,
// never searched past its edge.
TEST(ShortestPath, RefusesAFloorWithoutItsRockBorder) {
    for (const auto& [x, y] : {std::pair{5, 0}, std::pair{0, 5}, std::pair{5, MAP_ROWS - 1}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        MapFixture m({
            "       ",
            " ...%  ",
            "       ",
        });
        cell(m.g, x, y) = FLOOR;
        EXPECT_THROW(shortest_path(m.g, 1, 1, 4, 1, false), std::invalid_argument);
    }
}

// The plain cell-by-cell breadth-first search the grid library's must agree with.
int plain_distance(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters) {
    std::array<int, MAP_ROWS * MAP_COLS> distance;
    distance.fill(-1);
    std::queue<std::pair<int, int>> open;
    distance[static_cast<std::size_t>(y0 * MAP_COLS + x0)] = 0;
    open.emplace(x0, y0);
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop();
        const int steps = distance[static_cast<std::size_t>(y * MAP_COLS + x)];
        if (x == x1 && y == y1) return steps;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx < 0 || nx >= MAP_COLS || ny < 0 || ny >= MAP_ROWS) continue;
                int& d = distance[static_cast<std::size_t>(ny * MAP_COLS + nx)];
                const char glyph = cell(g, nx, ny);
                if (d >= 0 || glyph == ROCK || (avoid_monsters && is_monster(glyph))) continue;
                d = steps + 1;
                open.emplace(nx, ny);
            }
        }
    }
    return NO_PATH;
}

// Random grids from nearly empty to nearly full, their border rock as on
// every floor, with ends anywhere within it, the last column included, and
// goals on the border too.
TEST(ShortestPath, AgreesWithPlainSearchOnRandomGrids) {
    // A fixed seed, so that a failure comes back on every run.
    std::mt19937 random(20240611);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const char glyphs[] = {ROCK, FLOOR, CORRIDOR, 'A', 'M', STAIRS, '!'};
    int found = 0;
    int none = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        GameState g;
        const int rock_percent = static_cast<int>(random() % 70);
        const int monster_percent = static_cast<int>(random() % 30);
        for (int y = 0; y < MAP_ROWS; ++y) {
            for (int x = 0; x < MAP_COLS; ++x) {
                const int roll = static_cast<int>(random() % 100);
                char glyph = glyphs[1 + random() % 2];
                if (roll < rock_percent) {
                    glyph = ROCK;
                } else if (roll < rock_percent + monster_percent) {
                    glyph = glyphs[3 + random() % 4];
                }
                const bool border = x == 0 || y == 0 || y == MAP_ROWS - 1;
                cell(g, x, y) = border ? ROCK : glyph;
            }
        }
        const auto pick_x = [&] { return static_cast<int>(random() % MAP_COLS); };
        const auto pick_y = [&] { return static_cast<int>(random() % MAP_ROWS); };
        const int x0 =
            trial % 7 == 0 ? MAP_COLS - 1 : 1 + static_cast<int>(random() % (MAP_COLS - 1));
        const int y0 = 1 + static_cast<int>(random() % (MAP_ROWS - 2));
        const int x1 = trial % 5 == 0 ? (trial % 2 == 0 ? 0 : MAP_COLS - 1) : pick_x();
        const int y1 = trial % 3 == 0 ? MAP_ROWS - 1 : pick_y();
        for (const bool avoid : {false, true}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + (avoid ? " around monsters" : ""));
            const int expected = plain_distance(g, x0, y0, x1, y1, avoid);
            ASSERT_EQ(shortest_path(g, x0, y0, x1, y1, avoid), expected)
                << "from " << x0 << "," << y0 << " to " << x1 << "," << y1;
            ++(expected == NO_PATH ? none : found);
        }
    }
    // Both answers came often enough for the comparison to mean something.
    EXPECT_GT(found, 1000);
    EXPECT_GT(none, 1000);
}

// The masks of a row, cell by cell, against both ways of making them: any
// byte at all, so that bytes with the top bit set are tested too.
TEST(RowMasks, MatchTheCellsForAnyBytes) {
    std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back
    for (int trial = 0; trial < 200; ++trial) {
        GameState g;
        const char common[] = {ROCK, FLOOR, CORRIDOR, '@', 'A', 'Z', '[', '!'};
        for (int y = 0; y < MAP_ROWS; ++y) {
            for (int x = 0; x < MAP_COLS; ++x) {
                cell(g, x, y) = trial % 2 == 0 ? static_cast<char>(random() % 256)
                                               : common[random() % sizeof common];
            }
        }
        const MapMasks masks[2] = {map_masks(g), map_masks_portable(g)};
        for (const MapMasks& m : masks) {
            for (int y = 0; y < MAP_ROWS; ++y) {
                const auto r = static_cast<std::size_t>(y);
                for (int x = 0; x < MAP_COLS; ++x) {
                    SCOPED_TRACE("trial " + std::to_string(trial) + " cell " + std::to_string(x) +
                                 "," + std::to_string(y));
                    const char glyph = cell(g, x, y);
                    ASSERT_EQ(m.open[r].test(x), glyph != ROCK);
                    ASSERT_EQ(m.monsters[r].test(x), is_monster(glyph));
                    ASSERT_EQ(m.floor[r].test(x), glyph == FLOOR);
                    ASSERT_EQ(m.corridor[r].test(x), glyph == CORRIDOR);
                }
                // Nothing past the last column.
                ASSERT_EQ(m.open[r].high >> (MAP_COLS - 64), 0U);
                ASSERT_EQ(m.monsters[r].high >> (MAP_COLS - 64), 0U);
            }
        }
    }
}

TEST(FloorSurvey, PathsAgreeWithTheFloor) {
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameState g;
        lay_out_floor(g, seed, 25);
        const FloorSurvey s = survey_floor(g);
        // The stairs can always be reached, at least as far as a king walks.
        const int king = std::max(std::abs(s.stairs_x - START_X), std::abs(s.stairs_y - START_Y));
        ASSERT_NE(s.path, NO_PATH);
        EXPECT_GE(s.path, king);
        EXPECT_EQ(s.stairs_next_to_start, s.path == 1);
        if (s.safe_path != NO_PATH) {
            EXPECT_GE(s.safe_path, s.path);
        }
        int room = 0;
        for (const auto& row : g.map) {
            room += static_cast<int>(std::count_if(row, row + MAP_COLS, [](char c) {
                return c != ROCK && c != CORRIDOR && c != STAIRS;
            }));
        }
        EXPECT_EQ(s.room_cells, room);
    }
}

}  // namespace
}  // namespace delve::lab
