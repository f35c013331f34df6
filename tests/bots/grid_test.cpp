// The searches over the grid: one map reused for search after search
// (clearing only what the last search reached, passing rock marked once)
// answers exactly as a map made fresh for each search, parents included,
// however a search ends; and the costs toward goals, with the step onto a
// goal paid or free, are what a walk on a floor built by hand costs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "grid/paths.h"
#include "support/hand_floor.h"

namespace delve::grid {
namespace {

// A floor of random glyphs inside a border of rock, and the player on floor.
struct Floor {
    char map[MAP_ROWS][ROW_STRIDE] = {};
    Rows rows = map;

    explicit Floor(std::mt19937& rng) {
        static const char glyphs[] = {ROCK, ROCK, ROCK, FLOOR, FLOOR,  FLOOR, CORRIDOR, CORRIDOR,
                                      '!',  ')',  '&',  ':',   STAIRS, 'A',   'B',      'C'};
        std::uniform_int_distribution<std::size_t> pick(0, sizeof glyphs - 1);
        for (int y = 0; y < MAP_ROWS; ++y) {
            for (int x = 0; x < MAP_COLS; ++x) {
                const bool border = y == 0 || y == MAP_ROWS - 1 || x == 0 || x == MAP_COLS - 1;
                map[y][x] = border ? ROCK : glyphs[pick(rng)];
            }
        }
    }

    int random_open_cell(std::mt19937& rng) const {
        std::uniform_int_distribution<int> px(1, MAP_COLS - 2);
        std::uniform_int_distribution<int> py(1, MAP_ROWS - 2);
        for (;;) {
            const int x = px(rng);
            const int y = py(rng);
            if (map[y][x] != ROCK) return cell_index(x, y);
        }
    }
};

Terrain search_terrain(bool monsters) {
    Terrain t;
    for (const char g : {FLOOR, CORRIDOR, '!', ')', '&'}) t.set(g, Pass::Through);
    t.set(':', Pass::Stop);
    t.set(STAIRS, Pass::Stop);
    if (monsters) {
        for (const char g : {'A', 'B', 'C'}) t.set(g, Pass::Through, 6);
    }
    return t;
}

void expect_same(const PathMap& reused, const PathMap& fresh, bool parents) {
    for (int i = 0; i < GRID_CELLS; ++i) {
        ASSERT_EQ(reused.at(i), fresh.at(i)) << "cell " << i;
        if (parents && fresh.at(i) != UNREACHED) {
            ASSERT_EQ(reused.parent[static_cast<std::size_t>(i)],
                      fresh.parent[static_cast<std::size_t>(i)])
                << "cell " << i;
        }
    }
}

TEST(Paths, ReusedMapAnswersAsAFreshOne) {
    std::mt19937 rng(20261213);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back
    const Terrain ever_open = search_terrain(true);
    for (int floor_index = 0; floor_index < 40; ++floor_index) {
        Floor floor(rng);
        PathMap reused;
        reused.set_lasting_blocks(floor.rows, ever_open);
        for (int search = 0; search < 30; ++search) {
            SCOPED_TRACE(::testing::Message() << "floor " << floor_index << " search " << search);
            const Terrain terrain = search_terrain(search % 2 == 0);
            std::vector<int> from = {floor.random_open_cell(rng)};
            if (search % 5 == 0) from.push_back(floor.random_open_cell(rng));
            // Stop after a random number of final cells: early, late or never.
            const int stop_after = std::uniform_int_distribution<int>(1, 900)(rng);
            const int kind = search % 3;
            PathMap fresh;
            int seen_reused = 0;
            int seen_fresh = 0;
            if (kind == 0) {
                reused.cheapest_small_visit<false>(floor.rows, from, terrain, [&](int, int) {
                    return ++seen_reused < stop_after;
                });
                fresh.cheapest_small_visit<false>(
                    floor.rows, from, terrain, [&](int, int) { return ++seen_fresh < stop_after; });
            } else if (kind == 1) {
                reused.cheapest_small_visit<true>(floor.rows, from, terrain, [&](int, int) {
                    return ++seen_reused < stop_after;
                });
                fresh.cheapest_small_visit<true>(
                    floor.rows, from, terrain, [&](int, int) { return ++seen_fresh < stop_after; });
            } else {
                reused.costs_toward(floor.rows, from, terrain);
                fresh.cheapest_small(floor.rows, from, terrain, true);
            }
            EXPECT_EQ(seen_reused, seen_fresh);
            expect_same(reused, fresh, kind != 2);
            // Now and then a search of another kind runs on the same map in between.
            if (search % 7 == 3) reused.cheapest(floor.rows, from[0], terrain);
        }
    }
}

TEST(Paths, SmallSearchCostsMatchTheGeneralSearch) {
    std::mt19937 rng(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back
    for (int floor_index = 0; floor_index < 40; ++floor_index) {
        SCOPED_TRACE(floor_index);
        Floor floor(rng);
        const Terrain terrain = search_terrain(floor_index % 2 == 0);
        const int from = floor.random_open_cell(rng);
        PathMap small;
        small.set_lasting_blocks(floor.rows, search_terrain(true));
        small.cheapest_small(floor.rows, std::span<const int>(&from, 1), terrain);
        PathMap general;
        general.cheapest(floor.rows, from, terrain);
        int reached = 0;
        for (int i = 0; i < GRID_CELLS; ++i) {
            ASSERT_EQ(small.at(i), general.at(i)) << "cell " << i;
            if (general.at(i) != UNREACHED) ++reached;
        }
        EXPECT_GT(reached, 1);
    }
}

TEST(Paths, LastingBlocksReadAsUnreached) {
    std::mt19937 rng(3);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back
    Floor floor(rng);
    PathMap map;
    map.set_lasting_blocks(floor.rows, search_terrain(true));
    const int from = floor.random_open_cell(rng);
    map.cheapest_small(floor.rows, std::span<const int>(&from, 1), search_terrain(true));
    for (int y = 0; y < MAP_ROWS; ++y) {
        for (int x = 0; x < MAP_COLS; ++x) {
            if (floor.map[y][x] == ROCK) {
                EXPECT_EQ(map.at(cell_index(x, y)), UNREACHED);
            }
        }
    }
    EXPECT_EQ(map.at(from), 0);
}

// Costs toward goals along a corridor from (1, 1) on, where every glyph but
// rock and the stairs costs 1 to enter, as the solver walks. `costs` holds
// one digit a cell, '-' for none.
struct TowardCase {
    const char* name;
    std::string corridor;
    std::vector<int> goals;  // columns
    bool stairs_stop;  // the stairs are a goal that is entered, at cost 1; else rock to the walk
    GoalStep step;
    std::string costs;
};

TEST(Paths, CostsTowardGoalsPaidOrFree) {
    // The stairs at 4 and the food at 9 are goals; the food at 13 is not.
    const std::string corridor = "...%....:...:.";
    const TowardCase cases[] = {
        // A step onto a goal costs nothing: the cells beside one cost 0, the
        // food that is no goal costs its step like any cell, and a goal's
        // own cost is the step out and back (the stairs, blocked, have none).
        {"free", corridor, {4, 9}, false, GoalStep::Free, "210-0110101234"},
        // The same walk with every step onto a goal paid: one more but on the goals.
        {"paid", corridor, {4, 9}, true, GoalStep::Paid, "32101221012345"},
        // Next to another goal, a goal costs nothing to leave.
        {"free_goals_side_by_side", ".:%.", {2, 3}, false, GoalStep::Free, "00-0"},
        // A goal that cannot be left has no cost; nor has what cannot reach one.
        {"free_goal_walled_in", ": .", {1}, false, GoalStep::Free, "---"},
    };
    for (const TowardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = testing::floor_of({c.corridor});
        Terrain terrain;
        for (int glyph = 1; glyph < 256; ++glyph) {
            const auto ch = static_cast<char>(glyph);
            if (ch != ROCK && ch != STAIRS) terrain.set(ch, Pass::Through);
        }
        if (c.stairs_stop) terrain.set(STAIRS, Pass::Stop);
        std::vector<int> goals;
        for (const int x : c.goals) goals.push_back(cell_index(x, 1));
        PathMap map;
        map.costs_toward(g->map, goals, terrain, c.step);
        std::string costs;
        for (int x = 1; x <= static_cast<int>(c.corridor.size()); ++x) {
            const int cost = map.at(cell_index(x, 1));
            costs += cost == UNREACHED ? '-' : static_cast<char>('0' + cost);
        }
        EXPECT_EQ(costs, c.costs);
        // Nothing leaks past the corridor: rock and the terminators stay unreached.
        for (int i = 0; i < GRID_CELLS; ++i) {
            if (index_y(i) != 1 || index_x(i) < 1 ||
                index_x(i) > static_cast<int>(c.corridor.size())) {
                ASSERT_EQ(map.at(i), UNREACHED) << "cell " << i;
            }
        }
    }
}

}  // namespace
}  // namespace delve::grid
