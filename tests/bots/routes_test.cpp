// The planner's searches on floors built by hand: the way to the stairs that
// arrives with the most energy, meals and all, walks as the game plays it;
// and a terrain priced by the chance of dying lets through exactly the
// fights its price allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bots/planning.h"
#include "bots/routes.h"
#include "game/turn_by_turn.h"
#include "support/hand_floor.h"

namespace delve::bots {
namespace {

struct RouteCase {
    const char* name;
    std::vector<std::string> rows;
    int energy;
    int arrival;  // -1: no way
};

// Two rows joined at their east end: the stairs lie beyond a full stomach
// from the first food, so only the second makes the way.
std::vector<std::string> two_meals() {
    std::string east(76, '.');
    east[0] = '@';
    east[1] = ':';
    std::string west(76, '.');
    west[0] = '%';
    west[59] = ':';
    return {east, std::string(75, ' ') + ".", west};
}

TEST(Routes, ArrivesWithTheMostEnergy) {
    const RouteCase cases[] = {
        {"straight", {"@.........%"}, 20, 20 - 9},
        {"a_meal_pays", {"@.:.......%"}, 20, 99 - 7},
        {"no_way", {"@.....%"}, 3, -1},
        // 90 steps from the first food to the second, 59 from there on.
        {"two_meals", two_meals(), 0, 99 - 58},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = testing::floor_of(c.rows);
        g->energy = c.energy;
        const View view = view_of_state(*g, 0);
        std::vector<int> foods;
        find_cells(view, ':', foods);
        RouteSearch search;
        const Route route =
            search.best(view, peaceful_terrain(), find_stairs(view), c.energy, foods);
        ASSERT_EQ(route.arrival, c.arrival);
        if (route.arrival < 0) {
            EXPECT_TRUE(route.keys.empty());
            continue;
        }
        // The keys, played by the game, leave the last floor with that energy.
        SilentIo silent;
        g->io = &silent.io;
        TurnResult last = TurnResult::Played;
        for (const int key : route.keys) {
            ASSERT_EQ(last, TurnResult::Played);
            last = play_key(*g, key);
        }
        EXPECT_EQ(last, TurnResult::Won);
        EXPECT_EQ(g->energy, c.arrival);
    }
}

TEST(Routes, FightTerrainPassesTheFightsItsPriceAllows) {
    Memory memory;
    memory.life = 10;  // a 'B' (up to 12 life) kills now and then, a 'Z' more often than not
    FightTable fights;
    const auto allowed = [](double limit) {
        return [limit](int, double death) { return death <= limit ? FIGHT_COST : AVOIDED; };
    };
    const grid::Terrain none = fight_terrain(peaceful_terrain(), fights, memory, allowed(-1.0));
    const grid::Terrain some = fight_terrain(peaceful_terrain(), fights, memory, allowed(0.5));
    const grid::Terrain all = fight_terrain(peaceful_terrain(), fights, memory, allowed(1.0));
    EXPECT_EQ(none.of('B'), grid::Pass::Blocked);
    EXPECT_EQ(some.of('B'), grid::Pass::Through);
    EXPECT_EQ(some.cost_of('B'), FIGHT_COST);
    EXPECT_EQ(some.of('Z'), grid::Pass::Blocked);
    EXPECT_EQ(all.of('Z'), grid::Pass::Through);
    // What is not a monster is as the base terrain has it.
    EXPECT_EQ(all.of(FLOOR), grid::Pass::Through);
    EXPECT_EQ(all.of(STAIRS), grid::Pass::Stop);
    EXPECT_EQ(all.of(ROCK), grid::Pass::Blocked);
}

}  // namespace
}  // namespace delve::bots
