// Runs over many games: the same results on any number of threads, and a
// game's failure brought home to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bots/bot.h"
#include "bots/play.h"
#include "lab/sim/run_games.h"

namespace delve::lab {
namespace {

using bots::BotEntry;
using bots::find_bot;
using bots::GameRecord;
using bots::PlayOptions;

// Two records count as equal when their seed and ending agree; no other field is compared.
bool same(const GameRecord& a, const GameRecord& b) {
    return a.seed == b.seed && a.end == b.end;
}

TEST(Run, ResultsDoNotDependOnTheThreads) {
    for (const BotEntry* bot : bots::bots()) {
        SCOPED_TRACE(bot->name);
        RunOptions one;
        // The baseline is 300 games from seed 4000000000 on one thread (default options). Every
        // job count must give equal records in the same order, and the `done` counter must reach
        // all 300 games.
        const std::vector<GameRecord> base = run_games(*bot, 4000000000u, 300, one);
        for (const int jobs : {2, 3, 8}) {
            SCOPED_TRACE(jobs);
            RunOptions many;
            many.jobs = jobs;
            std::atomic<std::int64_t> done{0};
            const std::vector<GameRecord> other = run_games(*bot, 4000000000u, 300, many, &done);
            EXPECT_EQ(done.load(), 300);
            ASSERT_EQ(other.size(), base.size());
            for (std::size_t i = 0; i < base.size(); ++i) EXPECT_TRUE(same(base[i], other[i])) << i;
        }
    }
}

TEST(Run, AKeeperThatThrowsEndsTheRunWithItsErrorAndTheNextRunIsWhole) {
    const BotEntry& bot = *find_bot("runner");
    const std::vector<GameRecord> base = run_games(bot, 1, 400, RunOptions{});
    for (const int jobs : {1, 2, 3}) {
        // With start seed 1 and 400 games, seeds run from 1 to 400, so 1, 200 and 400 are the
        // first, a middle and the last game.
        for (const std::uint32_t failing : {1u, 200u, 400u}) {  // the first, a middle, the last
            SCOPED_TRACE(std::to_string(jobs) + " threads, seed " + std::to_string(failing));
            RunOptions failing_run;
            failing_run.jobs = jobs;
            // `keep` is called with each finished game. Throwing for one seed must come out of
            // `run_games` as the same exception with its message, whatever the number of threads.
            failing_run.keep = [failing](const GameRecord& r, const std::string&) {
                if (r.seed == failing)
                    throw std::runtime_error("cannot keep " + std::to_string(failing));
            };
            try {
                run_games(bot, 1, 400, failing_run);
                ADD_FAILURE() << "the run ended without its error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "cannot keep " + std::to_string(failing));
            }
            // A fresh run with the same job count must then complete all 400 games and match the
            // baseline, so the failed run leaves nothing behind that disturbs the next.
            RunOptions whole;
            whole.jobs = jobs;
            std::atomic<std::int64_t> done{0};
            const std::vector<GameRecord> again = run_games(bot, 1, 400, whole, &done);
            EXPECT_EQ(done.load(), 400);
            ASSERT_EQ(again.size(), base.size());
            for (std::size_t i = 0; i < base.size(); ++i) EXPECT_TRUE(same(base[i], again[i])) << i;
        }
    }
}

TEST(Run, SeedsFollowEachOtherAndWrapAround) {
    // From 0xFFFFFFFE, seeds go up by one and wrap from 0xFFFFFFFF to 0.
    const std::vector<GameRecord> r = run_games(*find_bot("runner"), 0xFFFFFFFEu, 4, RunOptions{});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].seed, 0xFFFFFFFEu);
    EXPECT_EQ(r[1].seed, 0xFFFFFFFFu);
    EXPECT_EQ(r[2].seed, 0u);
    EXPECT_EQ(r[3].seed, 1u);
}

TEST(Run, AResultIsAFunctionOfTheSeedAlone) {
    const BotEntry& bot = *find_bot("scorer");
    const GameRecord a = bots::play_one(bot, 42, PlayOptions{});
    // Seeds 40 to 44, so `r[2]` is seed 42, which must match the same game played alone.
    const std::vector<GameRecord> r = run_games(bot, 40, 5, RunOptions{});
    EXPECT_TRUE(same(a, r[2]));
}

TEST(Run, OutcomesAgreeWithTheEndingState) {
    for (const GameRecord& r : run_games(*find_bot("runner"), 1, 400, RunOptions{})) {
        SCOPED_TRACE(r.seed);
        const GameEnd& end = r.end;
        // Each ending must agree with its state: a victory on floor 25 with no killer, starvation
        // with energy below zero, or a fight with life below zero and a monster as the killer. An
        // ending of None or InputEnded means the bot stalled, which fails the test.
        switch (end.ending) {
            case Ending::Victory:
                EXPECT_EQ(end.floor, 25);
                EXPECT_EQ(end.killer, 0);
                EXPECT_GE(end.life, 0);
                break;
            case Ending::Starvation:
                EXPECT_LT(end.energy, 0);
                EXPECT_GE(end.life, 0);
                EXPECT_EQ(end.killer, 0);
                break;
            case Ending::Fight:
                EXPECT_LT(end.life, 0);
                EXPECT_TRUE(is_monster(end.killer));
                break;
            case Ending::None:
            case Ending::InputEnded:
                ADD_FAILURE() << "stalled";
                break;
        }
    }
}

}  // namespace
}  // namespace delve::lab
