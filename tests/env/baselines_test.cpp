// The bots act on an environment's screens as they do in delve-lab sim, and
// the solver's wins are actions that win; screens that no game could show
// are refused before a bot sees them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bots/play.h"
#include "env/baselines.h"
#include "env/dataset.h"
#include "env/env.h"

namespace delve::env {
namespace {

// Plays the game of `seed` with `bot` acting on the screens; the result as
// sim reports it.
bots::GameRecord play(BotPlayer& bot, std::uint32_t seed) {
    Env env(StepRules{Reward::Win, 1 << 30});
    env.reset(seed);
    bot.reset();
    const Batch& b = env.batch();
    bots::GameRecord record;
    record.seed = seed;
    while (!env.ended()) {
        env.step(bot.act(b.map.data(), b.status.data(), b.level_messages[0]));
    }
    record.end = game_end(b, 0);
    return record;
}

TEST(Bots, PlayAsInSim) {
    for (const bots::BotEntry* entry : bots::bots()) {
        BotPlayer bot(entry->name);
        EXPECT_STREQ(bot.name(), entry->name);
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string(entry->name) + ", seed " + std::to_string(seed));
            const bots::GameRecord want = bots::play_one(*entry, seed, bots::PlayOptions{});
            const bots::GameRecord got = play(bot, seed);
            EXPECT_EQ(got.end.ending, want.end.ending);
            EXPECT_EQ(got.end.killer, want.end.killer);
            EXPECT_EQ(got.end.floor, want.end.floor);
            EXPECT_EQ(got.end.score, want.end.score);
            EXPECT_EQ(got.end.turns, want.end.turns);
            EXPECT_EQ(got.end.life, want.end.life);
            EXPECT_EQ(got.end.energy, want.end.energy);
        }
    }
}

TEST(Bots, AnUnknownNameNamesTheBots) {
    try {
        BotPlayer bot("walker");
        ADD_FAILURE() << "a bot was made";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "there is no bot 'walker'; the bots are: " + bot_names());
    }
    EXPECT_EQ(bot_names(), "planner runner scorer");
}

TEST(Bots, ScreensNoGameCouldShowAreRefused) {
    Env env(StepRules{});
    env.reset(1);
    struct Case {
        const char* name;
        int x, y;  // a cell to change, or x < 0
        std::uint8_t glyph;
        int field, value;  // a status field to change, or field < 0
        int level_messages;
        const char* message;
    };
    const Case cases[] = {
        {"no player", 13, 4, '.', -1, 0, 0, "its map shows 0 players, not one"},
        {"two players", 20, 8, '@', -1, 0, 0, "its map shows 2 players, not one"},
        {"a glyph of no game", 20, 8, 'a', -1, 0, 0, "which is no glyph of the game"},
        {"a zero byte", 20, 8, 0, -1, 0, 0, "which is no glyph of the game"},
        {"floor at the border", 0, 8, '.', -1, 0, 0, "its border is not rock"},
        {"floor 2", -1, 0, 0, STATUS_FLOOR, 2, 0, "its floor is 2"},
        {"negative life", -1, 0, 0, STATUS_LIFE, -1, 0, "its life is below 0"},
        {"ten tens of energy", -1, 0, 0, STATUS_ENERGY_TENS, 10, 0, "10 tens"},
        {"an energy mark of 2", -1, 0, 0, STATUS_ENERGY_PLUS, 2, 0, "its energy mark is 2"},
        {"two level messages", -1, 0, 0, -1, 0, 2, "2 level messages"},
    };
    BotPlayer bot("planner");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column<std::uint8_t> map = env.batch().map;
        Column<std::int32_t> status = env.batch().status;
        if (c.x >= 0) map[static_cast<std::size_t>(c.y * MAP_COLS + c.x)] = c.glyph;
        if (c.field >= 0) status[static_cast<std::size_t>(c.field)] = c.value;
        try {
            bot.act(map.data(), status.data(), c.level_messages);
            ADD_FAILURE() << "the bot acted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The screen itself is fine.
    const Batch& b = env.batch();
    const int action = bot.act(b.map.data(), b.status.data(), b.level_messages[0]);
    EXPECT_TRUE(is_action(action));
}

TEST(Solver, AWinIsActionsThatWin) {
    const solver::Result result = solve_seed(247, solver::Limits{});
    ASSERT_EQ(result.verdict, solver::Verdict::Won);
    const std::vector<int> actions = actions_of_keys(result.keys);
    ASSERT_EQ(actions.size(), static_cast<std::size_t>(result.turns));
    Env env(StepRules{});
    env.reset(247);
    for (const int action : actions) env.step(action);
    EXPECT_EQ(env.batch().ending[0], static_cast<std::uint8_t>(Ending::Victory));
    EXPECT_EQ(env.batch().score[0], result.score);
}

TEST(Solver, ProvesTheUnwinnableSeed) {
    solver::Limits all;
    all.beam = 0;
    const solver::Result result = solve_seed(18964, all);
    EXPECT_EQ(result.verdict, solver::Verdict::NoWin);
    EXPECT_TRUE(actions_of_keys(result.keys).empty());
}

}  // namespace
}  // namespace delve::env
