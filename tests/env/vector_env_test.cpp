// Many games at once: the same games as one Env each, stepped one by one,
// with the next-step autoreset and seeds handed out in the games' order,
// whatever the number of threads; bad calls step nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/messages.h"
#include "env/recorder.h"
#include "env/vector_env.h"
#include "recording/format.h"
#include "recording/replay.h"
#include "support/played_game.h"

namespace delve::env {
namespace {

// Enough games that each of 5 threads has 3 chunks of its own to step (a
// run of one chunk stays on the caller), the last chunk short.
constexpr std::size_t GAMES = 3 * 5 * VectorEnv::CHUNK - 51;
constexpr int STEPS = 320;                         // two games or more per slot
constexpr std::uint32_t FIRST_SEED = 4294967290u;  // the seeds wrap around

// Every field of game `i` of `a` equals game `j` of `b`.
void expect_same_game(const Batch& a, std::size_t i, const Batch& b, std::size_t j) {
    EXPECT_EQ(std::memcmp(a.map.data() + i * MAP_CELLS, b.map.data() + j * MAP_CELLS, MAP_CELLS),
              0);
    for (int f = 0; f < STATUS_FIELDS; ++f) {
        EXPECT_EQ(a.status[i * STATUS_FIELDS + static_cast<std::size_t>(f)],
                  b.status[j * STATUS_FIELDS + static_cast<std::size_t>(f)]);
    }
    EXPECT_EQ(a.level_messages[i], b.level_messages[j]);
    EXPECT_EQ(a.reward[i], b.reward[j]);
    EXPECT_EQ(a.terminated[i], b.terminated[j]);
    EXPECT_EQ(a.truncated[i], b.truncated[j]);
    EXPECT_EQ(a.seed[i], b.seed[j]);
    EXPECT_EQ(a.turn[i], b.turn[j]);
    EXPECT_EQ(a.life[i], b.life[j]);
    EXPECT_EQ(a.energy[i], b.energy[j]);
    EXPECT_EQ(a.max_life[i], b.max_life[j]);
    EXPECT_EQ(a.guard_paren[i], b.guard_paren[j]);
    EXPECT_EQ(a.guard_amp[i], b.guard_amp[j]);
    EXPECT_EQ(a.score[i], b.score[j]);
    EXPECT_EQ(a.level[i], b.level[j]);
    EXPECT_EQ(a.ending[i], b.ending[j]);
    EXPECT_EQ(a.killer[i], b.killer[j]);
}

TEST(VectorEnv, EqualsTheSameGamesSteppedOneByOneForAnyThreads) {
    const StepRules rules{Reward::Score, 150};  // truncations too
    const std::string keys = testing::random_moves(77, GAMES * STEPS);
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        VectorEnv vector(GAMES, FIRST_SEED, threads, rules);
        ASSERT_EQ(vector.threads(), threads);
        vector.reset(std::nullopt);

        // One Env per game; one that has ended starts the next seed on the
        // next step, the games taking them in their order.
        std::vector<std::unique_ptr<Env>> one(GAMES);
        std::uint32_t next_seed = FIRST_SEED;
        for (auto& env : one) {
            env = std::make_unique<Env>(rules);
            env->reset(next_seed++);
        }
        int restarts = 0;
        for (int step = 0; step < STEPS; ++step) {
            std::vector<std::int64_t> actions(GAMES);
            for (std::size_t i = 0; i < GAMES; ++i) {
                actions[i] = keys[static_cast<std::size_t>(step) * GAMES + i] - '1';
            }
            vector.step(actions);
            for (std::size_t i = 0; i < GAMES; ++i) {
                if (one[i]->ended()) {
                    one[i]->reset(next_seed++);
                    ++restarts;
                } else {
                    one[i]->step(actions[i]);
                }
                SCOPED_TRACE("step " + std::to_string(step) + ", game " + std::to_string(i));
                expect_same_game(vector.batch(), i, one[i]->batch(), 0);
                if (::testing::Test::HasFailure()) return;
            }
        }
        EXPECT_EQ(vector.next_seed(), next_seed);
        EXPECT_GT(restarts, static_cast<int>(GAMES));
    }
}

TEST(VectorEnv, AGameThatEndedStartsAgainOnTheNextStepWithReward0) {
    // max_steps 1: every game ends on every other step.
    VectorEnv vector(3, 10, 2, StepRules{Reward::Score, 1});
    vector.reset(std::nullopt);
    const std::vector<std::int64_t> stay(3, 4);
    vector.step(stay);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vector.batch().truncated[i], 1);
        EXPECT_EQ(vector.batch().turn[i], 1);
    }
    vector.step(stay);  // the actions are ignored: the games start anew
    for (std::size_t i = 0; i < 3; ++i) {
        const Batch& b = vector.batch();
        EXPECT_EQ(b.seed[i], 13 + i);
        EXPECT_EQ(b.turn[i], 0);
        EXPECT_EQ(b.reward[i], 0);
        EXPECT_EQ(b.terminated[i] + b.truncated[i], 0);
    }
    vector.reset(100);  // a reset starts every game, from the seed given
    EXPECT_EQ(vector.batch().seed[2], 102u);
    EXPECT_EQ(vector.next_seed(), 103u);
    // One seed per game; an empty one takes the next, and a seed given
    // makes the one after it the next.
    const std::optional<std::uint32_t> seeds[] = {7, std::nullopt, 50};
    vector.reset(seeds);
    EXPECT_EQ(vector.batch().seed[0], 7u);
    EXPECT_EQ(vector.batch().seed[1], 8u);
    EXPECT_EQ(vector.batch().seed[2], 50u);
    EXPECT_EQ(vector.next_seed(), 51u);
    EXPECT_THROW(vector.reset(std::span(seeds).first(2)), std::invalid_argument);
    EXPECT_EQ(vector.batch().seed[1], 8u);
}

TEST(VectorEnv, ACopyFromSeedsAndKeysStepsOnAsTheOriginal) {
    const StepRules rules{Reward::Score, 80};
    VectorEnv original(130, 1, 2, rules);
    original.reset(std::nullopt);
    const std::string keys = testing::random_moves(5, 130 * 200);
    std::vector<std::int64_t> actions(130);
    auto step = [&](VectorEnv& v, int k) {
        for (std::size_t i = 0; i < actions.size(); ++i) {
            actions[i] = keys[static_cast<std::size_t>(k) * actions.size() + i] - '1';
        }
        v.step(actions);
    };
    for (int k = 0; k < 100; ++k) step(original, k);
    const Batch& b = original.batch();
    VectorEnv copy(130, std::nullopt, 1, rules);
    copy.restore(std::vector<std::uint32_t>(b.seed.begin(), b.seed.end()), b.keys,
                 original.next_seed());
    for (int k = 100; k < 200; ++k) {
        step(original, k);
        step(copy, k);
        for (std::size_t i = 0; i < 130; ++i) {
            SCOPED_TRACE("step " + std::to_string(k) + ", game " + std::to_string(i));
            expect_same_game(original.batch(), i, copy.batch(), i);
            if (::testing::Test::HasFailure()) return;
        }
    }
    std::vector<std::string> wrong = b.keys;
    wrong[3] += "x";
    EXPECT_THROW(copy.restore(std::vector<std::uint32_t>(130, 1), wrong, 1), std::invalid_argument);
}

TEST(VectorEnv, WritesEveryNthGameToFinishAndEachReplays) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("delve_vector_record_" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    VectorEnv vector(5, 20, 1, StepRules{Reward::Win, 7});  // every game ends by step 7
    vector.record(3, dir.string());
    vector.reset(std::nullopt);
    const std::vector<std::int64_t> actions{1, 3, 5, 7, 2};
    for (int k = 0; k < 16; ++k) vector.step(actions);  // two games a slot, ten in all
    const GameRecorder* recorder = vector.recorder();
    ASSERT_TRUE(recorder != nullptr);
    ASSERT_EQ(recorder->finished_games(), 10u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.push_back(entry.path().filename().string());
        Recording recording;
        std::string error;
        ASSERT_EQ(load_recording(entry.path().string(), recording, error), LoadResult::Loaded)
            << error;
        const ReplayReport report = replay_recording(recording, ReplayHooks{});
        EXPECT_EQ(report.out_of_sync_turn, 0) << entry.path();
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 3u);  // the 3rd, 6th and 9th
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(files[k].substr(0, 17), "game-00000" + std::to_string(3 * k + 3) + "-seed-");
    }
    EXPECT_EQ(vector.recording(4), recording_of(vector.batch(), 4));
    // A folder that cannot be written: the step is taken, then the error comes.
    fs::remove_all(dir);
    std::ofstream(dir.string()) << "a file, not a folder";
    EXPECT_THROW(vector.record(1, dir.string()), RecordingError);
    fs::remove(dir);
}

// Every Nth game is counted by N: 0 divided by zero at the first game to
// finish (a state pickled with record_every 0 reached it from Python).
TEST(VectorEnv, ARecordingCountOutOfItsRangeIsRefused) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("delve_record_count_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    for (const std::size_t every : {std::size_t{0}, std::size_t{0x80000000}}) {
        SCOPED_TRACE(every);
        VectorEnv vector(2, 1, 1, StepRules{Reward::Win, 1});
        EXPECT_THROW(vector.record(every, dir.string()), std::invalid_argument);
        EXPECT_EQ(vector.recorder(), nullptr);
        Env env(StepRules{Reward::Win, 1});
        EXPECT_THROW(env.record(every, dir.string()), std::invalid_argument);
        EXPECT_EQ(env.recorder(), nullptr);
        // A refusal keeps the setting before it.
        vector.record(1000, dir.string());
        EXPECT_THROW(vector.record(every, dir.string()), std::invalid_argument);
        ASSERT_NE(vector.recorder(), nullptr);
        EXPECT_EQ(vector.recorder()->every(), 1000u);
        vector.reset(std::nullopt);
        vector.step(std::vector<std::int64_t>{1, 1});  // both games end, counted by 1000
        EXPECT_EQ(vector.recorder()->finished_games(), 2u);
    }
    fs::remove_all(dir);
}

TEST(VectorEnv, AfterCloseEveryCallThrows) {
    VectorEnv vector(200, 1, 3, StepRules{});
    vector.reset(std::nullopt);
    vector.close();
    EXPECT_TRUE(vector.closed());
    const std::vector<std::int64_t> stay(200, 4);
    EXPECT_THROW(vector.step(stay), std::logic_error);
    EXPECT_THROW(vector.reset(std::nullopt), std::logic_error);
    EXPECT_THROW(static_cast<void>(vector.recording(0)), std::logic_error);
    vector.close();  // again: nothing more to stop
    EXPECT_EQ(vector.threads(), 3);
}

TEST(VectorEnv, BadActionsStepNothing) {
    VectorEnv vector(4, 1, 2, StepRules{});
    const std::vector<std::int64_t> fine(4, 4);
    EXPECT_THROW(vector.step(fine), std::logic_error);  // before any reset
    vector.reset(std::nullopt);
    const Column<std::uint8_t> map = vector.batch().map;
    struct Case {
        std::vector<std::int64_t> actions;
        const char* message;
    };
    const Case cases[] = {
        {{4, 4, 4}, "3 actions for 4 games: give one per game"},
        {{4, 4, 4, 4, 4}, "5 actions for 4 games: give one per game"},
        {{4, 4, 9, 4}, "actions[2]: '9' is not an action: give a whole number from 0 to 8"},
        {{-1, 4, 4, 4}, "actions[0]: '-1' is not an action: give a whole number from 0 to 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            vector.step(c.actions);
            ADD_FAILURE() << "the actions were taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(vector.batch().map, map);
        EXPECT_EQ(vector.batch().turn, Column<std::int32_t>(4, 0));
    }
}

}  // namespace
}  // namespace delve::env
