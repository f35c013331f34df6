// Par, the best score the solver finds: its keys win and score it when
// played again; on floors small enough to try every key it is the best
// there is; and where the scorer bot wins, par is at least its score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bots/play.h"
#include "dungeon/floor_generator.h"
#include "recording/replay.h"
#include "solver/solver.h"
#include "support/hand_floor.h"

namespace delve::solver {
namespace {

using testing::case_name;
using testing::floor_of;

// The score the keys end with, playing them from `start` as the driver
// does; -1 unless the last one wins and none before it ends the game.
int winning_score(const GameState& start, const std::string& keys) {
    auto g = std::make_unique<GameState>(start);
    SilentIo silent;
    g->io = &silent.io;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const TurnResult result = play_key(*g, keys[k]);
        if (result == TurnResult::Won) return k + 1 == keys.size() ? g->score : -1;
        if (result != TurnResult::Played && result != TurnResult::Descended) return -1;
    }
    return -1;
}

// Every sequence of keys from `g`, tried one by one: the best score of a
// win, or -1. Nothing left out but keys the game refuses, so the floor
// must be small and the energy short.
int best_by_every_key(const GameState& g) {
    int best = -1;
    for (int key = '1'; key <= '9'; ++key) {
        auto next = std::make_unique<GameState>(g);
        const TurnResult result = play_key(*next, key);
        if (result == TurnResult::Won) {
            best = std::max(best, next->score);
        } else if (result == TurnResult::Played) {
            best = std::max(best, best_by_every_key(*next));
        }
    }
    return best;
}

Limits every_state() {
    Limits limits;
    limits.beam = 0;
    limits.max_states = 1LL << 40;
    limits.max_seconds = static_cast<double>(SECONDS_RULE.high);
    return limits;
}

// Small floors with monsters on and off the way to the stairs, life and
// energy short enough that the best win must choose its fights.
struct HandCase {
    const char* name;
    std::vector<std::string> rows;
    int life;
    int energy;
    bool first_is_poorer;  // the first win found scores less than par
};

void PrintTo(const HandCase& c, std::ostream* out) {
    *out << c.name;
}

const HandCase HAND_CASES[] = {
    // Life for every fight: the best win takes them all, off its way too.
    {"every_fight", {"AB.", "@C%", "DE."}, 60, 7, true},
    // Too little life for every fight: which ones, and when, is the choice.
    {"some_fights", {"JK.", "@L%", "MN."}, 9, 6, false},
    // A 'Z' on the way, the rest off it; a wait changes every fight's dice.
    {"one_big_fight", {"@Z%", "BC."}, 14, 6, true},
    // No fight on the way, and energy for only one detour.
    {"a_detour", {"@..%", "F.G."}, 30, 4, true},
};

class HandFloors : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandFloors, ParIsTheBestOfEveryKey) {
    const HandCase& c = GetParam();
    auto start = floor_of(c.rows);
    start->life = c.life;
    start->max_life = c.life;
    start->energy = c.energy;
    SilentIo silent;
    start->io = &silent.io;
    const int best = best_by_every_key(*start);
    ASSERT_GT(best, 0) << "a case whose best win fights";

    const Result all = best_score(*start, every_state());
    ASSERT_EQ(all.verdict, Verdict::Won);
    EXPECT_EQ(all.score, best);
    EXPECT_TRUE(all.best) << "nothing was cut, so par is proven";
    EXPECT_EQ(winning_score(*start, all.keys), all.score);

    // The first win the plain solver finds need not be the best.
    const Result first = solve(*start, every_state());
    ASSERT_EQ(first.verdict, Verdict::Won);
    if (c.first_is_poorer) {
        EXPECT_LT(first.score, best);
    } else {
        EXPECT_LE(first.score, best);
    }
}

INSTANTIATE_TEST_SUITE_P(Par, HandFloors, ::testing::ValuesIn(HAND_CASES), case_name<HandCase>);

TEST(HandFloors, ALossIsProvenWhenNothingIsCut) {
    // The stairs in a ring of 'A's and no life to lose: no win, proven.
    auto start = floor_of({"@....", "..AAA", "..A%A", "..AAA"});
    start->life = 0;
    start->max_life = 0;
    const Result result = best_score(*start, every_state());
    EXPECT_EQ(result.verdict, Verdict::NoWin);
    EXPECT_FALSE(result.best);
    EXPECT_TRUE(result.keys.empty());
}

// The last floor of real seeds, its food taken away and the energy of a
// short game: the default search's par is the best score of the search
// that keeps every state.
struct ShortGame {
    std::uint32_t seed;
    int energy;
};

void PrintTo(const ShortGame& c, std::ostream* out) {
    *out << "seed " << c.seed << " energy " << c.energy;
}

std::unique_ptr<GameState> last_floor_of(const ShortGame& c) {
    auto g = std::make_unique<GameState>(seed_start(c.seed));
    g->floor = 25;
    generate_floor(*g);
    for (auto& row : g->map) std::replace(std::begin(row), std::end(row), ITEM_GLYPHS[3], FLOOR);
    g->energy = c.energy;
    return g;
}

class ShortGames : public ::testing::TestWithParam<ShortGame> {};

TEST_P(ShortGames, ParIsTheBestOfTheWholeSearch) {
    const auto start = last_floor_of(GetParam());
    const Result all = best_score(*start, every_state());
    ASSERT_EQ(all.verdict, Verdict::Won) << "states " << all.states;
    ASSERT_TRUE(all.best);
    const Result par = best_score(*start, score_limits());
    ASSERT_EQ(par.verdict, Verdict::Won);
    EXPECT_EQ(par.score, all.score) << "states " << par.states << " against " << all.states;
    // Its passes widened the beam until it cut nothing, within the states.
    EXPECT_TRUE(par.best);
    EXPECT_EQ(winning_score(*start, par.keys), par.score);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShortGames,
                         ::testing::Values(ShortGame{1, 12}, ShortGame{16, 12}, ShortGame{19, 14}));

// Whole games: par replays to a victory and its score, and where the scorer
// bot wins, par is at least the bot's score.
class WholeGames : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WholeGames, ParReplaysAndBeatsTheScorer) {
    const std::uint32_t seed = GetParam();
    const Result par = solve_seed(seed, Objective::Score, SCORE_STATES);
    ASSERT_EQ(par.verdict, Verdict::Won) << "states " << par.states;
    EXPECT_EQ(par.turns, static_cast<int>(par.keys.size()));
    EXPECT_EQ(winning_score(seed_start(seed), par.keys), par.score);

    Recording recording;
    std::string error;
    ASSERT_TRUE(record_game(seed, par.keys, recording, error)) << error;
    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    EXPECT_EQ(report.out_of_sync_turn, 0) << report.difference;
    EXPECT_EQ(report.game.end.ending, Ending::Victory);

    const bots::GameRecord scorer =
        bots::play_one(*bots::find_bot("scorer"), seed, bots::PlayOptions{});
    ASSERT_EQ(scorer.end.ending, Ending::Victory) << "a seed the scorer wins";
    EXPECT_GE(par.score, scorer.end.score);
    // And the first win of the plain search scores less: par is a search of its own.
    EXPECT_GT(par.score, solve_seed(seed, Objective::Win, SCORE_STATES).score);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeGames, ::testing::Values(123u, 3000000001u));

}  // namespace
}  // namespace delve::solver
