// The solver: its wins replay to victories, its turns are the game's, and on
// small floors built by hand it proves the losses that are losses and finds
// the wins that need care (exact energy, waiting for better dice).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bots/play.h"
#include "recording/replay.h"
#include "solver/solver.h"
#include "support/hand_floor.h"

namespace delve::solver {
namespace {

using testing::case_name;
using testing::floor_of;

// Plays the keys from `start` as the driver would; the last must win and
// none before it end the game.
void expect_keys_win(const GameState& start, const std::string& keys) {
    ASSERT_FALSE(keys.empty());
    auto g = std::make_unique<GameState>(start);
    SilentIo silent;
    g->io = &silent.io;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        SCOPED_TRACE(k);
        const TurnResult result = play_key(*g, keys[k]);
        if (k + 1 < keys.size()) {
            ASSERT_TRUE(result == TurnResult::Played || result == TurnResult::Descended);
        } else {
            EXPECT_EQ(result, TurnResult::Won);
        }
    }
}

// Seeds from their start: 1 the runner bot wins too, 247, 1226 and 2825 it
// loses (starving).
class SeedWins : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SeedWins, TheRecordingReplaysToAVictory) {
    const std::uint32_t seed = GetParam();
    const Result result = solve(seed_start(seed), Limits{});
    ASSERT_EQ(result.verdict, Verdict::Won) << "states " << result.states;
    EXPECT_EQ(result.turns, static_cast<int>(result.keys.size()));
    EXPECT_EQ(result.deepest_floor, 25);

    Recording recording;
    std::string error;
    ASSERT_TRUE(record_game(seed, result.keys, recording, error)) << error;
    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.out_of_sync_turn, 0) << report.difference;
    EXPECT_EQ(report.game.end.ending, Ending::Victory);
    EXPECT_EQ(report.turns, result.turns);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeedWins, ::testing::Values(1u, 247u, 1226u, 2825u));

TEST(SeedWins, TheBotWinsTheFirstSeedAndLosesTheOthers) {
    // What the table above stands for: the solver must match the bot where
    // it wins and do better where it does not.
    const bots::BotEntry& runner = *bots::find_bot("runner");
    EXPECT_EQ(bots::play_one(runner, 1, bots::PlayOptions{}).end.ending, Ending::Victory);
    for (const std::uint32_t seed : {247u, 1226u, 2825u}) {
        SCOPED_TRACE(seed);
        EXPECT_TRUE(is_death(bots::play_one(runner, seed, bots::PlayOptions{}).end.ending));
    }
}

TEST(SeedLosses, NoFoodOfTheFirstFloorIsWithinAFullStomachOfTheStairs) {
    // Seed 18964's first floor: the stairs are 106 steps from the start and
    // at least 100 from every food, so no keys leave it.
    const Result result = solve(seed_start(18964), Limits{});
    EXPECT_EQ(result.verdict, Verdict::NoWin);
    EXPECT_FALSE(result.beam_cut);
    EXPECT_EQ(result.limit, nullptr);
    EXPECT_EQ(result.deepest_floor, 1);
}

// The stairs walled in by monsters, with no life to lose: every fight kills
// and regeneration never helps (life and maximum life 0). With life to spare
// a fight can be won, and so can the game.
struct WalledCase {
    const char* name;
    int life;
    int max_life;
    Verdict verdict;
};

// Cases print as their names, in test listings too.
void PrintTo(const WalledCase& c, std::ostream* out) {
    *out << c.name;
}

// The stairs in a ring of 'A's.
std::unique_ptr<GameState> walled_floor() {
    return floor_of({
        "..........",
        ".@........",
        ".....AAA..",
        ".....A%A..",
        ".....AAA..",
    });
}

class Walled : public ::testing::TestWithParam<WalledCase> {};

TEST_P(Walled, ProvesTheLossOrWins) {
    auto start = walled_floor();
    start->life = GetParam().life;
    start->max_life = GetParam().max_life;
    Limits every_state;
    every_state.beam = 0;
    const Result result = solve(*start, every_state);
    ASSERT_EQ(result.verdict, GetParam().verdict);
    if (result.verdict == Verdict::Won) {
        expect_keys_win(*start, result.keys);
    } else {
        EXPECT_FALSE(result.beam_cut);
        EXPECT_EQ(result.limit, nullptr);
        EXPECT_GT(result.states, 100);  // it did search, turn after turn
    }
}

INSTANTIATE_TEST_SUITE_P(Life, Walled,
                         ::testing::Values(WalledCase{"no_life", 0, 0, Verdict::NoWin},
                                           WalledCase{"life_to_spare", 60, 60, Verdict::Won}),
                         case_name<WalledCase>);

// A corridor to the stairs: every step costs one energy but the steps onto
// food and onto the stairs. Exactly enough wins; one less is proven lost.
struct EnergyCase {
    const char* name;
    std::vector<std::string> rows;
    int energy;
    Verdict verdict;
};

void PrintTo(const EnergyCase& c, std::ostream* out) {
    *out << c.name;
}

// Two foods on a winding corridor, 81 steps apart: from the first the
// stairs are beyond a full stomach, so only eating both gets there; the
// last stretch costs `last` energy.
std::vector<std::string> two_foods(int last) {
    std::string row3 = "  " + std::string(70, '.');
    row3[59] = ':';
    return {
        "@:" + std::string(70, '.'),
        std::string(71, ' ') + ".",
        row3,
        "  .",
        "  " + std::string(static_cast<std::size_t>(last - 56), '.') + "%",
    };
}

class Energy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(Energy, ExactlyEnoughWinsOneLessIsLost) {
    auto start = floor_of(GetParam().rows);
    start->energy = GetParam().energy;
    Limits every_state;
    every_state.beam = 0;
    const Result result = solve(*start, every_state);
    ASSERT_EQ(result.verdict, GetParam().verdict);
    if (result.verdict == Verdict::Won) expect_keys_win(*start, result.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Corridors, Energy,
    ::testing::Values(EnergyCase{"straight_enough", {"@.........%"}, 9, Verdict::Won},
                      EnergyCase{"straight_one_short", {"@.........%"}, 8, Verdict::NoWin},
                      EnergyCase{"food_enough", {"@...:.........%"}, 3, Verdict::Won},
                      EnergyCase{"food_one_short", {"@...:.........%"}, 2, Verdict::NoWin},
                      // A fight can leave the energy below zero: the stairs and food
                      // still take the step.
                      EnergyCase{"below_zero_beside_the_stairs", {"@%"}, -3, Verdict::Won},
                      EnergyCase{"below_zero_beside_food", {"@:.%"}, -3, Verdict::Won},
                      EnergyCase{"below_zero_a_step_away", {"@.%"}, -3, Verdict::NoWin},
                      EnergyCase{"two_foods_enough", two_foods(99), 0, Verdict::Won},
                      EnergyCase{"two_foods_one_short", two_foods(100), 0, Verdict::NoWin}),
    case_name<EnergyCase>);

TEST(Waiting, WaitsForDiceThatWinTheFight) {
    // A 'Z' between the player and the stairs. Find dice with which the
    // fight right away kills, but some wait first lets the player through.
    auto start = floor_of({"@Z%"});
    start->life = 12;
    start->max_life = 12;
    SilentIo silent;
    auto g = std::make_unique<GameState>();
    auto plays = [&](std::uint32_t rng, const std::string& keys) {
        *g = *start;
        g->rng_state = rng;
        g->io = &silent.io;
        TurnResult last = TurnResult::Played;
        for (std::size_t k = 0; k < keys.size() && last == TurnResult::Played; ++k) {
            last = play_key(*g, keys[k]);
        }
        return last;
    };
    std::uint32_t rng = 1;
    for (; rng < 100000; ++rng) {
        if (plays(rng, "66") == TurnResult::Won) continue;
        if (plays(rng, "566") == TurnResult::Won || plays(rng, "5566") == TurnResult::Won) break;
    }
    ASSERT_LT(rng, 100000u);
    start->rng_state = rng;

    const Result result = solve(*start, Limits{});
    ASSERT_EQ(result.verdict, Verdict::Won);
    EXPECT_EQ(result.keys.front(), '5');
    expect_keys_win(*start, result.keys);
}

TEST(Limits, AStoppedSearchIsOpenAndSaysWhy) {
    Limits limits;
    limits.max_states = 50;
    const Result result = solve(seed_start(1), limits);
    EXPECT_EQ(result.verdict, Verdict::Open);
    ASSERT_NE(result.limit, nullptr);
    EXPECT_EQ(std::string(result.limit), "max-states");
    EXPECT_TRUE(result.keys.empty());
}

TEST(Limits, ALossUnderABeamThatCutIsOpenNotProven) {
    // The walled floor again, with a beam too narrow for it: no win, but
    // the search left states out, so nothing is proven.
    auto start = walled_floor();
    start->life = 0;
    start->max_life = 0;
    Limits limits;
    limits.beam = 3;
    const Result result = solve(*start, limits);
    EXPECT_EQ(result.verdict, Verdict::Open);
    EXPECT_TRUE(result.beam_cut);
    EXPECT_EQ(result.limit, nullptr);
}

}  // namespace
}  // namespace delve::solver
