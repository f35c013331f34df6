// One game for agents: every step shows what the driver prints, tells the
// record and the ending as the driver leaves them, and the keys sent make a
// recording that replays; bad calls change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bots/view.h"
#include "env/baselines.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/screen.h"
#include "recording/format.h"
#include "recording/replay.h"
#include "support/played_game.h"

namespace delve::env {
namespace {

// The view an environment's screen gives a bot; `rows` keeps its map.
bots::View shown(const Env& env, bots::ScreenRows& rows) {
    const Batch& b = env.batch();
    return view_of_observation(b.map.data(), b.status.data(), b.level_messages[0], rows);
}

struct Game {
    const char* name;
    std::uint32_t seed;
    std::string keys;
};

// Games with every kind of step: random keys (steps into rock, fights,
// deaths by hunger and by fights, level messages) and a solver's win
// (descents, the victory).
std::vector<Game> games() {
    std::vector<Game> list;
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        list.push_back({"random keys", seed, testing::random_moves(seed, 3000)});
    }
    const solver::Result win = solve_seed(247, solver::Limits{});
    EXPECT_EQ(win.verdict, solver::Verdict::Won);
    list.push_back({"the solver's win", 247, win.keys});
    return list;
}

// A batch's games never run out of keys: what the driver ends that way, a
// batch leaves going on.
Ending ending_of(const GameResult& result) {
    return result.end.ending == Ending::InputEnded ? Ending::None : result.end.ending;
}

TEST(Env, EveryStepShowsWhatTheDriverPrintsAndEndsAsItDoes) {
    int endings[4] = {};
    int level_messages = 0;
    for (const Game& game : games()) {
        SCOPED_TRACE(std::string(game.name) + ", seed " + std::to_string(game.seed));
        const testing::PlayedGame played = testing::play_through_driver(game.seed, game.keys);
        Env env(StepRules{Reward::Score, 1 << 30});
        env.reset(game.seed);
        const Batch& b = env.batch();

        bots::ScreenRows printed_rows;
        bots::ScreenRows shown_rows;
        bots::View printed;
        ASSERT_TRUE(bots::parse_screen(played.before_key.at(0), printed_rows, printed));
        ASSERT_TRUE(bots::same_view(shown(env, shown_rows), printed));

        double rewards = 0;
        std::size_t k = 0;
        for (; k < game.keys.size() && !env.ended(); ++k) {
            SCOPED_TRACE("key " + std::to_string(k));
            env.step(game.keys[k] - '1');
            rewards += b.reward[0];
            if (env.ended()) break;
            const std::string& text = played.before_key.at(k + 1);
            if (!text.empty()) {  // else the key was ignored and nothing was drawn
                ASSERT_TRUE(bots::parse_screen(text, printed_rows, printed));
                ASSERT_EQ(screen_text(b, 0), text);
            } else {
                printed.level_messages = 0;
            }
            ASSERT_TRUE(bots::same_view(shown(env, shown_rows), printed));
            level_messages += b.level_messages[0];
        }
        // The ending: the last screen stays, with no level message since
        // (none comes with an ending), and the record is the driver's.
        ASSERT_TRUE(env.ended());
        printed.level_messages = 0;
        EXPECT_EQ(b.terminated[0], 1);
        EXPECT_EQ(b.ending[0], static_cast<std::uint8_t>(ending_of(played.result)));
        EXPECT_EQ(b.killer[0], static_cast<std::uint8_t>(played.result.end.killer));
        EXPECT_TRUE(bots::same_view(shown(env, shown_rows), printed));
        const GameState& g = played.final_state;
        EXPECT_EQ(b.life[0], g.life);
        EXPECT_EQ(b.energy[0], g.energy);
        EXPECT_EQ(b.max_life[0], g.max_life);
        EXPECT_EQ(b.guard_paren[0], g.guard_paren);
        EXPECT_EQ(b.guard_amp[0], g.guard_amp);
        EXPECT_EQ(b.score[0], g.score);
        EXPECT_EQ(b.level[0], g.level);
        EXPECT_EQ(rewards, g.score);
        ++endings[b.ending[0]];
    }
    // The games above cover every ending and the level messages.
    EXPECT_GT(endings[static_cast<int>(Ending::Victory)], 0);
    EXPECT_GT(endings[static_cast<int>(Ending::Starvation)], 0);
    EXPECT_GT(endings[static_cast<int>(Ending::Fight)], 0);
    EXPECT_GT(level_messages, 0);
}

TEST(Env, TheWinRewardIsOneForTheWinningStepOnly) {
    const solver::Result win = solve_seed(247, solver::Limits{});
    ASSERT_EQ(win.verdict, solver::Verdict::Won);
    Env env(StepRules{});
    env.reset(247);
    double rewards = 0;
    for (const int action : actions_of_keys(win.keys)) {
        ASSERT_FALSE(env.ended());
        env.step(action);
        rewards += env.batch().reward[0];
    }
    EXPECT_EQ(env.batch().reward[0], 1.0);
    EXPECT_EQ(rewards, 1.0);
    EXPECT_EQ(env.batch().ending[0], static_cast<std::uint8_t>(Ending::Victory));
}

// Seed 123's first screen has rock above the player: '8' (action 7) goes
// nowhere.
constexpr std::uint32_t SEED_WITH_ROCK_ABOVE = 123;
constexpr int INTO_ROCK = 7;
constexpr int STAY = 4;

TEST(Env, AStepIntoRockResolvesNoTurnButCountsTowardsTruncation) {
    Env env(StepRules{Reward::Win, 5});
    env.reset(SEED_WITH_ROCK_ABOVE);
    const Column<std::uint8_t> first_map = env.batch().map;
    const Column<std::int32_t> first_status = env.batch().status;
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        env.step(INTO_ROCK);
        const Batch& b = env.batch();
        EXPECT_EQ(b.map, first_map);
        EXPECT_EQ(b.status, first_status);
        EXPECT_EQ(b.turn[0], 0);
        EXPECT_EQ(b.energy[0], ENERGY_FULL);
        EXPECT_EQ(b.terminated[0], 0);
        EXPECT_EQ(b.truncated[0], step == 5 ? 1 : 0);
    }
    EXPECT_THROW(env.step(STAY), std::logic_error);
}

TEST(Env, BadCallsChangeNothing) {
    Env env(StepRules{Reward::Win, 3});
    EXPECT_THROW(env.step(STAY), std::logic_error);  // before any reset
    EXPECT_THROW(env.recording(), std::logic_error);
    env.reset(SEED_WITH_ROCK_ABOVE);
    env.step(STAY);
    const std::string recording = env.recording();
    const Column<std::uint8_t> map = env.batch().map;
    const std::int32_t turn = env.batch().turn[0];
    for (const long long action : {-1LL, 9LL, 1000LL, -4294967296LL}) {
        SCOPED_TRACE(action);
        try {
            env.step(action);
            ADD_FAILURE() << "the action was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::to_string(action) +
                          "' is not an action: give a whole number from 0 to 8");
        }
    }
    EXPECT_EQ(env.recording(), recording);
    EXPECT_EQ(env.batch().map, map);
    EXPECT_EQ(env.batch().turn[0], turn);
    env.step(STAY);
    env.step(STAY);
    ASSERT_TRUE(env.ended());  // truncated
    try {
        env.step(STAY);
        ADD_FAILURE() << "a step after the end was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), GAME_OVER_MESSAGE);
    }
}

TEST(Env, RecordingsReplayToTheSameEnd) {
    struct Case {
        const char* name;
        std::uint32_t seed;
        int max_steps;
        std::size_t steps;  // sent at most
        bool finished;
    };
    const Case cases[] = {
        {"a death", 3, 100000, 3000, true},
        {"cut short by max_steps", 5, 40, 3000, false},
        {"a game in progress", 8, 100000, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env(StepRules{Reward::Win, c.max_steps});
        env.reset(c.seed);
        const std::string keys = testing::random_moves(c.seed, 3000);
        std::size_t sent = 0;
        while (!env.ended() && sent < c.steps) env.step(keys[sent++] - '1');
        EXPECT_EQ(env.batch().terminated[0] != 0, c.finished);

        Recording recording;
        std::string error;
        ASSERT_TRUE(parse_recording(env.recording(), recording, error)) << error;
        EXPECT_EQ(recording.seed, c.seed);
        EXPECT_EQ(recording.keys, keys.substr(0, sent));
        EXPECT_EQ(recording.finished, c.finished);
        const ReplayReport report = replay_recording(recording, ReplayHooks{});
        EXPECT_EQ(report.out_of_sync_turn, 0) << report.difference;
        // The fatal move is a turn the game never reports done.
        EXPECT_EQ(report.turns + (c.finished ? 1 : 0), env.batch().turn[0]);
        if (c.finished) {
            EXPECT_TRUE(report.ended);
            EXPECT_TRUE(is_death(report.game.end.ending));
            EXPECT_EQ(report.game.status, 0);
        }
    }
}

}  // namespace
}  // namespace delve::env
