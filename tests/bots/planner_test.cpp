// The planner on floors built by hand: it eats the meal that leaves it the
// most energy at the stairs, spends on items and easy fights only the
// energy a coming meal refills anyway, and rests next to food when hurt.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot.h"
#include "bots/view.h"
#include "game/turn_by_turn.h"
#include "support/hand_floor.h"

namespace delve::bots {
namespace {

struct Walk {
    std::string keys;
    bool descended = false;
};

// Lets the planner play `g` from its screens, as the game would, until it
// leaves the floor (or 2000 keys have gone by).
Walk play_floor(GameState& g) {
    SilentIo silent;
    g.io = &silent.io;
    const std::unique_ptr<Bot> bot = find_bot("planner")->create();
    Walk walk;
    int level = g.level;
    while (walk.keys.size() < 2000) {
        const View view = view_of_state(g, g.level - level);
        level = g.level;
        const int key = bot->choose(view);
        walk.keys.push_back(static_cast<char>(key));
        const TurnResult result = play_key(g, key);
        EXPECT_NE(result, TurnResult::Refused) << "the planner sent a key the game ignores";
        if (result == TurnResult::Died) return walk;
        if (result == TurnResult::Descended) {
            walk.descended = true;
            return walk;
        }
    }
    return walk;
}

// A floor that is not the last: the energy left at the stairs counts.
std::unique_ptr<GameState> middle_floor(const std::vector<std::string>& rows) {
    auto g = testing::floor_of(rows);
    g->floor = 22;
    return g;
}

TEST(Planner, EatsTheMealThatLeavesTheMostEnergyAtTheStairs) {
    // Going straight leaves 5; the food next to the start leaves 46; the
    // food two steps from the stairs leaves 98.
    auto g = middle_floor({
        "@......................................................%",
        ".:...................................................:..",
    });
    g->energy = 60;
    const Walk walk = play_floor(*g);
    ASSERT_TRUE(walk.descended);
    EXPECT_EQ(g->energy, 98);
}

TEST(Planner, SpendsOnlyTheEnergyAComingMealRefills) {
    // Items and a weak monster beside the way to the food: taking them all
    // still reaches the food, which refills whatever they cost.
    auto g = middle_floor({
        "@.........................:....%",
        ".!..)..&....&..)..!A............",
    });
    g->energy = 40;
    g->life = 50;
    const Walk walk = play_floor(*g);
    ASSERT_TRUE(walk.descended);
    EXPECT_EQ(g->energy, 99 - 4);  // as if it had walked straight to the food
    EXPECT_EQ(g->guard_paren, 4 + 2);
    EXPECT_EQ(g->guard_amp, 2 + 2);
    EXPECT_GE(g->max_life, 9 + 2 + 1);  // both '!' and the level from the fight
    EXPECT_EQ(g->score, 1);
}

// No food ahead: the energy left at the stairs is the next floor's, and
// the planner keeps 75 of it. The near '!' is on a shortest way; the far one
// costs 3 more steps, which only the larger stomach can spare.
struct KeepCase {
    int energy;
    int max_life;  // 10: the near '!' alone; 11: both
    int arrival;
};

TEST(Planner, KeepsTheEnergyForTheNextFloorWhenNoMealIsAhead) {
    for (const KeepCase& c : {KeepCase{86, 10, 76}, KeepCase{91, 11, 78}, KeepCase{70, 9, 60}}) {
        SCOPED_TRACE(c.energy);
        auto g = middle_floor({
            "@..........%",
            "..!.........",
            "............",
            "............",
            "..!.........",
        });
        g->energy = c.energy;
        const Walk walk = play_floor(*g);
        ASSERT_TRUE(walk.descended);
        EXPECT_EQ(g->max_life, c.max_life);
        EXPECT_EQ(g->energy, c.arrival);
    }
}

TEST(Planner, RestsNextToFoodWhenHurt) {
    auto g = middle_floor({"@....:....%"});
    g->life = 1;
    g->energy = 60;
    const Walk walk = play_floor(*g);
    ASSERT_TRUE(walk.descended);
    const auto rests = static_cast<int>(std::count(walk.keys.begin(), walk.keys.end(), '5'));
    EXPECT_GT(rests, 10);
    EXPECT_LE(rests, 60 - 4);  // never past the energy it has
    EXPECT_GE(g->life, 5);
    EXPECT_EQ(g->energy, 99 - 4);
}

}  // namespace
}  // namespace delve::bots
