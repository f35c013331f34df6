// Datasets keep a game as its seed and packed actions: the packing must
// give back every action, refuse what is not a packing, and the replays
// must make the very screens Env shows, wherever the rows are put.
#include "env/dataset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "env/baselines.h"
#include "env/env.h"

namespace delve::env {
namespace {

// pack_actions stores two actions per byte, so n actions take (n + 1) / 2 bytes; odd lengths such
// as 1, 3, 9 and 257 leave a padded last half-byte, and unpacking must give every action back.
TEST(DatasetPacking, RoundTripsEveryLength) {
    for (std::size_t n : {1U, 2U, 3U, 8U, 9U, 257U}) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> actions(n);
        // (k * 7) % 9 runs through every action from 0 to 8.
        for (std::size_t k = 0; k < n; ++k) actions[k] = static_cast<std::uint8_t>((k * 7) % 9);
        const std::string packed = pack_actions(actions);
        EXPECT_EQ(packed.size(), (n + 1) / 2);
        std::vector<std::uint8_t> back;
        std::string error;
        ASSERT_TRUE(unpack_actions(packed, n, back, error)) << error;
        EXPECT_EQ(back, actions);
    }
    // The layout itself, which the docs and other readers rely on.
    const std::vector<std::uint8_t> three = {1, 8, 5};
    // The first action of a pair goes in the low half-byte and the second in the high one: 1 and 8
    // make 0x81, and the odd 5 sits low under a pad of 15, making 0xF5.
    EXPECT_EQ(pack_actions(three), std::string("\x81\xF5", 2));
}

TEST(DatasetPacking, RefusesWhatIsNoPacking) {
    struct Case {
        std::string packed;
        std::size_t steps;
        const char* says;
    };
    // Each row breaks one rule: too few bytes (3 steps need 2), too many, 9 in the first or second
    // half-byte, and a pad other than 15; the messages count actions from 1.
    const Case cases[] = {
        {std::string("\x81", 1), 3, "take 1 bytes, not the 2 of 3 steps"},
        {std::string("\x81\xF5\x00", 3), 3, "take 3 bytes"},
        {std::string("\x19", 1), 2, "action 1 is 9"},
        {std::string("\x91", 1), 2, "action 2 is 9"},
        {std::string("\x05", 1), 1, "pad that is not 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(unpack_actions(c.packed, c.steps, out, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The planner's game of a seed, as actions.
std::vector<std::uint8_t> planner_game(std::uint32_t seed) {
    // A limit of 100000 steps lets the planner play to the game's own ending, so the actions form
    // a whole game.
    Env env(StepRules{Reward::Win, 100000});
    BotPlayer bot("planner");
    env.reset(seed);
    std::vector<std::uint8_t> actions;
    while (!env.ended()) {
        const Batch& b = env.batch();
        const int action = bot.act(b.map.data(), b.status.data(), b.level_messages[0]);
        actions.push_back(static_cast<std::uint8_t>(action));
        env.step(action);
    }
    return actions;
}

// replay_actions succeeds only when the actions end the game exactly at their last step; one more
// action, one fewer, or the same actions on another seed's dice are refused.
TEST(DatasetReplay, EndsAsTheGameEndedAndRefusesOtherActions) {
    const std::vector<std::uint8_t> actions = planner_game(7);
    Batch batch(1);
    GameEnd end;
    std::string error;
    ASSERT_TRUE(replay_actions(batch, 0, 7, actions, end, error)) << error;
    EXPECT_EQ(end.ending, Ending::Victory);
    EXPECT_EQ(end.floor, FLOOR_LIMIT - 1);  // the last floor played, not the one past it

    std::vector<std::uint8_t> longer = actions;
    longer.push_back(4);
    EXPECT_FALSE(replay_actions(batch, 0, 7, longer, end, error));
    EXPECT_NE(error.find("ends at step"), std::string::npos) << error;

    const std::vector<std::uint8_t> shorter(actions.begin(), actions.end() - 1);
    EXPECT_FALSE(replay_actions(batch, 0, 7, shorter, end, error));
    EXPECT_NE(error.find("has not ended"), std::string::npos) << error;

    // Another seed's dice: the game goes elsewhere.
    EXPECT_FALSE(replay_actions(batch, 0, 8, actions, end, error));
}

// Every transition equals Env's screen before the action, whether the rows
// are in order or scattered, on one thread or two.
TEST(DatasetReplay, TransitionsAreEnvsScreensWhereverTheyGo) {
    // Each job holds a seed, its game's actions and the first row of its transitions, which
    // continue on from the previous game's rows.
    const std::vector<std::uint32_t> seeds = {3, 11, 12};
    std::vector<std::vector<std::uint8_t>> games;
    games.reserve(seeds.size());
    std::vector<ReplayJob> jobs;
    std::size_t rows = 0;
    for (const std::uint32_t seed : seeds) games.push_back(planner_game(seed));
    for (std::size_t g = 0; g < games.size(); ++g) {
        jobs.push_back(ReplayJob{seeds[g], games[g], rows});
        rows += games[g].size();
    }
    // What Env shows, in order.
    std::vector<std::uint8_t> want_map;
    std::vector<std::int32_t> want_status;
    std::vector<float> want_reward;
    for (std::size_t g = 0; g < games.size(); ++g) {
        // The expected reward of a step is read right after that step, under Reward::Score, which
        // is the reward the replay is asked for.
        Env env(StepRules{Reward::Score, 100000});
        env.reset(seeds[g]);
        for (const std::uint8_t a : games[g]) {
            const Batch& b = env.batch();
            want_map.insert(want_map.end(), b.map.begin(), b.map.end());
            want_status.insert(want_status.end(), b.status.begin(), b.status.end());
            env.step(a);
            want_reward.push_back(static_cast<float>(env.batch().reward[0]));
        }
    }
    std::vector<std::uint32_t> scatter(rows);
    std::iota(scatter.begin(), scatter.end(), 0U);
    // Each swap keeps scatter a permutation of 0 to rows - 1, so every transition still lands on a
    // distinct row.
    for (std::size_t k = 0; k < rows; ++k) std::swap(scatter[k], scatter[(k * 7919) % rows]);

    for (const int threads : {1, 2}) {
        for (const bool scattered : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) +
                         (scattered ? " threads, scattered" : " threads"));
            std::vector<std::uint8_t> map(rows * MAP_CELLS);
            std::vector<std::int32_t> status(rows * STATUS_FIELDS), level(rows), turn(rows);
            std::vector<std::uint8_t> action(rows), terminated(rows);
            std::vector<float> reward(rows);
            std::vector<std::uint32_t> seed(rows);
            // rows_of maps the k-th transition, counted across games in job order, to its output
            // row; a null pointer writes them in order.
            TransitionArrays out{.map = map.data(),
                                 .status = status.data(),
                                 .level_messages = level.data(),
                                 .action = action.data(),
                                 .reward = reward.data(),
                                 .terminated = terminated.data(),
                                 .seed = seed.data(),
                                 .turn = turn.data(),
                                 .rows = rows,
                                 .rows_of = scattered ? scatter.data() : nullptr};
            ThreadPool pool(threads);
            // The filled arrays must not depend on the thread count or on where the rows go.
            replay_transitions(pool, jobs, Reward::Score, out);
            std::size_t k = 0;
            for (std::size_t g = 0; g < games.size(); ++g) {
                for (std::size_t s = 0; s < games[g].size(); ++s, ++k) {
                    const std::size_t row = scattered ? scatter[k] : k;
                    ASSERT_EQ(
                        0, std::memcmp(&map[row * MAP_CELLS], &want_map[k * MAP_CELLS], MAP_CELLS))
                        << "seed " << seeds[g] << " step " << s;
                    ASSERT_EQ(0, std::memcmp(&status[row * STATUS_FIELDS],
                                             &want_status[k * STATUS_FIELDS],
                                             STATUS_FIELDS * sizeof(std::int32_t)));
                    EXPECT_EQ(seed[row], seeds[g]);
                    EXPECT_EQ(action[row], games[g][s]);
                    EXPECT_EQ(reward[row], want_reward[k]);
                    // terminated is set only on each game's last action, since every game here
                    // plays to its ending.
                    EXPECT_EQ(terminated[row], s + 1 == games[g].size() ? 1 : 0);
                }
            }
        }
    }
}

// check_games replays each job and returns the indices whose ending differs from the given
// GameEnd; with true ends it returns none, and one wrong score names game 1 alone.
TEST(DatasetReplay, CheckNamesTheGamesThatEndOtherwise) {
    const std::vector<std::uint8_t> a = planner_game(21);
    const std::vector<std::uint8_t> b = planner_game(22);
    Batch batch(1);
    std::vector<GameEnd> ends(2);
    std::string error;
    ASSERT_TRUE(replay_actions(batch, 0, 21, a, ends[0], error));
    ASSERT_TRUE(replay_actions(batch, 0, 22, b, ends[1], error));
    const std::vector<ReplayJob> jobs = {{21, a, 0}, {22, b, 0}};
    ThreadPool pool(2);
    EXPECT_TRUE(check_games(pool, jobs, ends).empty());
    ends[1].score += 1;  // a row that says otherwise
    EXPECT_EQ(check_games(pool, jobs, ends), std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace delve::env
