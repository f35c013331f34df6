// Runs over many games: the same results on any number of threads, and
// figures that add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lab/sim/bot.h"
#include "lab/sim/simulate.h"
#include "lab/sim/summary.h"

namespace delve::sim {
namespace {

// Compares the fields each game records, so two runs of the same seeds can be checked for
// identical results.
bool same(const GameRecord& a, const GameRecord& b) {
    return a.seed == b.seed && a.outcome == b.outcome && a.cause == b.cause &&
           a.killer == b.killer && a.floor == b.floor && a.score == b.score && a.turns == b.turns &&
           a.life == b.life && a.energy == b.energy;
}

// For each bot, 300 games from one seed are played with default options, then with 2, 3 and 8
// jobs. Every record must match the single-threaded one at the same index, so results come back in
// seed order whichever thread played them.
TEST(Run, ResultsDoNotDependOnTheThreads) {
    for (const BotEntry* bot : bots()) {
        SCOPED_TRACE(bot->name);
        RunOptions one;
        const std::vector<GameRecord> base = run_games(*bot, 4000000000u, 300, one);
        for (const int jobs : {2, 3, 8}) {
            SCOPED_TRACE(jobs);
            RunOptions many;
            many.jobs = jobs;
            // Counts finished games; it must end at 300, the number of games asked for.
            std::atomic<std::int64_t> done{0};
            const std::vector<GameRecord> other = run_games(*bot, 4000000000u, 300, many, &done);
            EXPECT_EQ(done.load(), 300);
            ASSERT_EQ(other.size(), base.size());
            for (std::size_t i = 0; i < base.size(); ++i) EXPECT_TRUE(same(base[i], other[i])) << i;
        }
    }
}

// Seeds are unsigned 32-bit and count up from the first: 0xFFFFFFFE, 0xFFFFFFFF, then wrap to 0
// and 1.
TEST(Run, SeedsFollowEachOtherAndWrapAround) {
    const std::vector<GameRecord> r = run_games(*find_bot("runner"), 0xFFFFFFFEu, 4, RunOptions{});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].seed, 0xFFFFFFFEu);
    EXPECT_EQ(r[1].seed, 0xFFFFFFFFu);
    EXPECT_EQ(r[2].seed, 0u);
    EXPECT_EQ(r[3].seed, 1u);
}

// A run from seed 40 plays seeds 40 to 44, so index 2 is seed 42 and must equal playing that seed
// alone.
TEST(Run, AResultIsAFunctionOfTheSeedAlone) {
    const BotEntry& bot = *find_bot("scorer");
    const GameRecord a = play_one(bot, 42, PlayOptions{});
    const std::vector<GameRecord> r = run_games(bot, 40, 5, RunOptions{});
    EXPECT_TRUE(same(a, r[2]));
}

// For 400 runner games, the outcome must agree with the state: a win is on floor 25 with no cause;
// a starvation has energy below zero and life not; a fight death has life below zero and a monster
// as killer. A stalled game fails the test.
TEST(Run, OutcomesAgreeWithTheEndingState) {
    for (const GameRecord& r : run_games(*find_bot("runner"), 1, 400, RunOptions{})) {
        SCOPED_TRACE(r.seed);
        switch (r.outcome) {
            case Outcome::Won:
                EXPECT_EQ(r.floor, 25);
                EXPECT_EQ(r.cause, Cause::None);
                EXPECT_GE(r.life, 0);
                break;
            case Outcome::Died:
                if (r.cause == Cause::Starvation) {
                    EXPECT_LT(r.energy, 0);
                    EXPECT_GE(r.life, 0);
                } else {
                    // Any other cause on a death stops the test here, as the checks after it
                    // assume a fight.
                    ASSERT_EQ(r.cause, Cause::Fight);
                    EXPECT_LT(r.life, 0);
                    EXPECT_TRUE(is_monster(r.killer));
                }
                break;
            case Outcome::Stalled:
                ADD_FAILURE() << "stalled";
                break;
        }
    }
}

// Nearest rank: with 10 sorted values, p90 is rank ceil(9) = 9 and p99 rank ceil(9.9) = 10.
TEST(Percentiles, NearestRank) {
    const Percentiles p = percentiles({5, 1, 4, 2, 3, 6, 7, 8, 9, 10});
    EXPECT_DOUBLE_EQ(p.mean, 5.5);
    EXPECT_EQ(p.p10, 1);
    EXPECT_EQ(p.p25, 3);
    EXPECT_EQ(p.median, 5);
    EXPECT_EQ(p.p75, 8);
    EXPECT_EQ(p.p90, 9);
    EXPECT_EQ(p.p99, 10);
    EXPECT_EQ(p.max, 10);
    const Percentiles one = percentiles({7});
    EXPECT_EQ(one.p10, 7);
    EXPECT_EQ(one.median, 7);
    const Percentiles none = percentiles(std::vector<int>{});
    EXPECT_EQ(none.max, 0);
}

TEST(Percentiles, FromCountsAsFromTheValues) {
    // Many values, few distinct ones, as scores and turns are.
    std::vector<int> values;
    Histogram counts;
    // A fixed seed, so every run draws the same 5000 values in -20..279, with many repeats.
    std::uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        const int v = static_cast<int>((x >> 16) % 300) - 20;
        values.push_back(v);
        ++counts[v];
    }
    for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{100}, values.size()}) {
        SCOPED_TRACE(n);
        const std::vector<int> some(values.begin(),
                                    values.begin() + static_cast<std::ptrdiff_t>(n));
        Histogram some_counts;
        for (const int v : some) ++some_counts[v];
        const Percentiles a = percentiles(some);
        const Percentiles b = percentiles(some_counts);
        EXPECT_DOUBLE_EQ(a.mean, b.mean);
        EXPECT_EQ(a.p10, b.p10);
        EXPECT_EQ(a.p25, b.p25);
        EXPECT_EQ(a.median, b.median);
        EXPECT_EQ(a.p75, b.p75);
        EXPECT_EQ(a.p90, b.p90);
        EXPECT_EQ(a.p99, b.p99);
        EXPECT_EQ(a.max, b.max);
    }
    EXPECT_EQ(percentiles(Histogram{}).max, 0);
}

TEST(Summary, WinIntervalHoldsTheRateAndNarrowsWithMoreGames) {
    std::vector<GameRecord> few(100);
    std::vector<GameRecord> many(10000);
    for (std::size_t i = 0; i < few.size(); ++i)
        few[i].outcome = i < 90 ? Outcome::Won : Outcome::Died;
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].outcome = i < 9000 ? Outcome::Won : Outcome::Died;
    const Summary a = summarize(few);
    const Summary b = summarize(many);
    EXPECT_LT(a.win_low, 0.9);
    EXPECT_GT(a.win_high, 0.9);
    EXPECT_LT(b.win_low, 0.9);
    EXPECT_GT(b.win_high, 0.9);
    // Width shrinks with the square root of the game count, so 100 times the games gives about a
    // tenth of the width; only a fifth is asked.
    EXPECT_LT(b.win_high - b.win_low, (a.win_high - a.win_low) / 5);
    EXPECT_NEAR(a.win_low, 0.8256, 0.001);  // Wilson's interval for 90 of 100
    EXPECT_NEAR(a.win_high, 0.9448, 0.001);
}

}  // namespace
}  // namespace delve::sim
