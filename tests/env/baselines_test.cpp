// The bots act on an environment's screens as they do in delve-lab sim, and
// the solver's wins are actions that win; screens that no game could show
// are refused before a bot sees them.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bots/play.h"
#include "env/baselines.h"
#include "env/bot_batch.h"
#include "env/dataset.h"
#include "env/env.h"
#include "env/vector_env.h"

namespace delve::env {
namespace {

// Plays the game of `seed` with `bot` acting on the screens; the result as
// sim reports it.
bots::GameRecord play(BotPlayer& bot, std::uint32_t seed) {
    // A step limit of 1 << 30 keeps truncation from ending the game first, so the loop stops only
    // at the game's own ending, as play_one's game does.
    Env env(StepRules{Reward::Win, 1 << 30});
    env.reset(seed);
    bot.reset();
    // The reference is taken once and read after every step, so each act sees the screen the last
    // step left for game 0.
    const Batch& b = env.batch();
    bots::GameRecord record;
    record.seed = seed;
    while (!env.ended()) {
        env.step(bot.act(b.map.data(), b.status.data(), b.level_messages[0]));
    }
    record.end = game_end(b, 0);
    return record;
}

// Every registered bot, over seeds 1 to 40, must end each game as play_one does with default
// options, matching ending, killer, floor, score, turns, life and energy.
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

// An unknown name throws invalid_argument whose text lists bot_names, which are space-separated in
// the order planner, runner, scorer.
TEST(Bots, AnUnknownNameNamesTheBots) {
    try {
        BotPlayer bot("walker");
        ADD_FAILURE() << "a bot was made";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "there is no bot 'walker'; the bots are: " + bot_names());
    }
    EXPECT_EQ(bot_names(), "planner runner scorer");
}

// Each case spoils one thing in a copy of seed 1's first screen (a map cell, a status field or the
// level-message count), and the bot must throw invalid_argument whose text holds the case's
// fragment.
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
    // Cell (13, 4) holds the player here, so '.' there leaves none and '@' at (20, 8) makes two;
    // column 0 is border, which must be rock.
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
        // The columns are copied, so each case starts from the unspoiled screen rather than the
        // previous case's change, and env's own screen stays whole for the last act.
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

// The action another player sends in place of the bot's, one time in
// `every` (rock included), or the bot's own.
int another_players(std::mt19937& other, int every, int own) {
    // One draw decides: when it divides evenly by `every`, about one time in `every`, a second
    // draw picks any action modulo ACTIONS, even one into rock; otherwise `own` passes through.
    // The second draw happens only on a replacement, so the generator's sequence depends on which
    // steps were replaced.
    return other() % static_cast<unsigned>(every) == 0 ? static_cast<int>(other() % ACTIONS) : own;
}

// First a labelling bot, told its previous label was sent, must choose what a bot acting alone
// chooses; then, with another player replacing one action in four, a bot rebuilt from a labeller's
// kept screens must label as the labeller does.
TEST(Bots, LabelTheScreensOfAnotherPlayersGame) {
    int compared = 0;
    for (const bots::BotEntry* entry : bots::bots()) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(entry->name) + ", seed " + std::to_string(seed));
            // Told that its own choice was sent, a bot acts as it plays alone.
            BotPlayer alone(entry->name);
            BotPlayer told(entry->name);
            Env env(StepRules{Reward::Win, 5000});
            env.reset(seed);
            const Batch& b = env.batch();
            int chosen = OWN_CHOICE;
            while (!env.ended()) {
                const int action = alone.act(b.map.data(), b.status.data(), b.level_messages[0]);
                // On the first screen nothing has been sent yet, so OWN_CHOICE is passed; after
                // that, chosen is the previous label, which is also the action stepped.
                chosen = told.label(b.map.data(), b.status.data(), b.level_messages[0], chosen);
                ASSERT_EQ(chosen, action);
                env.step(action);
            }
            // Another player's game: a bot made again from the screens a
            // labelling bot kept labels every later screen as it does.
            std::mt19937 other(seed);
            BotPlayer labeller(entry->name);
            std::unique_ptr<BotPlayer> copy;
            env.reset(seed);
            int sent = OWN_CHOICE;
            // The copy is made at step 100 after the labeller has seen that screen, so it is
            // compared from step 101 until step 299 or the game's end.
            for (int step = 0; step < 300 && !env.ended(); ++step) {
                const int label =
                    labeller.label(b.map.data(), b.status.data(), b.level_messages[0], sent);
                if (copy) {
                    ASSERT_EQ(copy->label(b.map.data(), b.status.data(), b.level_messages[0], sent),
                              label)
                        << "step " << step;
                    ++compared;
                }
                if (step == 100) {
                    copy = std::make_unique<BotPlayer>(entry->name);
                    // restore rebuilds the bot from the screens the labeller kept, and the copy
                    // must then report the very same screens.
                    copy->restore(labeller.screens());
                    EXPECT_EQ(copy->screens(), labeller.screens());
                }
                sent = another_players(other, 4, label);
                env.step(sent);
            }
        }
    }
    // Each bot and seed gives at most 199 comparisons; more than 1000 in all shows enough games
    // outlived step 100 for the copy check to bite.
    EXPECT_GT(compared, 1000);
}

// Game i of a batch stepped by another player, its bot told of each step:
// the labels of a BotBatch, on any number of threads, are those of one
// BotPlayer per game, reset when its game starts again.
TEST(BotBatch, LabelsAsOneBotPerGame) {
    // With chunks of 16 games, 37 splits into 16, 16 and 5, covering a short last chunk.
    constexpr std::size_t GAMES = 37;  // chunks of 16: the last one short
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // A step limit of 300 makes each game end, by truncation if not before, within the 400
        // steps, so restarts occur.
        VectorEnv games(GAMES, 1, 1, StepRules{Reward::Win, 300});
        BotBatch batch("planner", GAMES, threads);
        EXPECT_EQ(batch.threads(), threads);
        std::vector<BotPlayer> one_by_one;
        for (std::size_t i = 0; i < GAMES; ++i) one_by_one.emplace_back("planner");
        std::mt19937 other(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back
        games.reset(std::optional<std::uint32_t>{});
        const Batch& b = games.batch();
        std::vector<std::int64_t> sent(GAMES, 0);
        std::vector<std::uint8_t> first(GAMES, 1);
        std::vector<std::uint8_t> labels(GAMES);
        int restarts = 0;
        for (int step = 0; step < 400; ++step) {
            batch.label(b.map.data(), b.status.data(), b.level_messages.data(), sent, first,
                        labels);
            for (std::size_t i = 0; i < GAMES; ++i) {
                BotPlayer& bot = one_by_one[i];
                // The reference bot is reset exactly when the batch is told its game restarts.
                if (first[i] != 0) bot.reset();
                const int want =
                    bot.label(b.map.data() + i * MAP_CELLS, b.status.data() + i * STATUS_FIELDS,
                              b.level_messages[i], static_cast<int>(sent[i]));
                ASSERT_EQ(labels[i], want) << "game " << i << ", step " << step;
            }
            for (std::size_t i = 0; i < GAMES; ++i) {
                // Read before games.step: an ended game restarts when stepped, so its next screen
                // belongs to a fresh game and its bot must start over.
                first[i] = b.ended(i) ? 1 : 0;  // it starts again on this step
                restarts += first[i];
                sent[i] = another_players(other, 3, labels[i]);
            }
            games.step(sent);
        }
        EXPECT_GT(restarts, static_cast<int>(GAMES));  // games ended and started again
    }
}

// Three refused calls (a spoiled screen, an out-of-range action, too few actions) must leave every
// bot as it was, which a twin batch given only the good calls then checks.
TEST(BotBatch, RefusesABadScreenOrActionAndChangesNoBot) {
    constexpr std::size_t GAMES = 20;
    VectorEnv games(GAMES, 1, 1, StepRules{});
    games.reset(std::optional<std::uint32_t>{});
    const Batch& b = games.batch();
    BotBatch batch("planner", GAMES, 2);
    BotBatch twin("planner", GAMES, 2);
    std::vector<std::int64_t> sent(GAMES, OWN_CHOICE);
    std::vector<std::uint8_t> first(GAMES, 1);
    std::vector<std::uint8_t> labels(GAMES);
    std::vector<std::uint8_t> twin_labels(GAMES);
    batch.label(b.map.data(), b.status.data(), b.level_messages.data(), sent, first, labels);
    twin.label(b.map.data(), b.status.data(), b.level_messages.data(), sent, first, twin_labels);
    std::vector<std::int64_t> moves(labels.begin(), labels.end());
    games.step(moves);
    // Zero flags keep the bots going from the first screen rather than resetting, so a refused
    // call that touched one would show in later labels.
    first.assign(GAMES, 0);
    Column<std::uint8_t> map = b.map;
    // Index 13 * MAP_CELLS + 5 is cell 5 of game 13's map, and 'a' is no glyph of the game, so the
    // error must name game 13.
    map[13 * MAP_CELLS + 5] = 'a';
    try {
        batch.label(map.data(), b.status.data(), b.level_messages.data(), moves, first, labels);
        ADD_FAILURE() << "a bad screen was labelled";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("game 13: the observation is not a screen", 0), 0u)
            << e.what();
    }
    std::vector<std::int64_t> bad = moves;
    // Actions run from 0 to 8, so 9 in game 4's slot is refused with that game's number.
    bad[4] = 9;
    try {
        batch.label(b.map.data(), b.status.data(), b.level_messages.data(), bad, first, labels);
        ADD_FAILURE() << "an action that is none was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "game 4: '9' is not an action: give a whole number "
                  "from 0 to 8");
    }
    try {
        batch.label(b.map.data(), b.status.data(), b.level_messages.data(),
                    std::span(moves).first(3), first, labels);
        ADD_FAILURE() << "three actions were taken for twenty games";
    } catch (const std::invalid_argument&) {
    }
    // The refusals changed nothing: the bots label on as the twin's.
    for (int step = 0; step < 50; ++step) {
        batch.label(b.map.data(), b.status.data(), b.level_messages.data(), moves, first, labels);
        twin.label(b.map.data(), b.status.data(), b.level_messages.data(), moves, first,
                   twin_labels);
        ASSERT_EQ(labels, twin_labels) << "step " << step;
        for (std::size_t i = 0; i < GAMES; ++i) {
            first[i] = b.ended(i) ? 1 : 0;
            moves[i] = labels[i];
        }
        games.step(moves);
    }
}

// The solver's keys for seed 247, turned into one action per turn, must win when stepped through
// Env and score what the solver reported.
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
    // With beam set to 0, the search must report NoWin for seed 18964, and that result carries no
    // keys that turn into actions.
    all.beam = 0;
    const solver::Result result = solve_seed(18964, all);
    EXPECT_EQ(result.verdict, solver::Verdict::NoWin);
    EXPECT_TRUE(actions_of_keys(result.keys).empty());
}

}  // namespace
}  // namespace delve::env
