// Floor surveys: the floor laid out is the game's own first floor, and the
// shortest paths are shortest, eight-way, and go around monsters when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "lab/headless.h"
#include "lab/survey/floor_survey.h"

namespace delve::lab {
namespace {

// The first screen of the game with `seed`: 22 map rows and the status line.
std::string first_screen(std::uint32_t seed) {
    std::string output;
    HeadlessHooks hooks;
    hooks.write = [&](const char* data, std::size_t size) { output.append(data, size); };
    play_headless(seed, hooks);  // no keys: the game ends at its first key read
    return output;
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
