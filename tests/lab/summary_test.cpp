// The figures of a run add up: percentiles, from the values or their counts,
// and the win rate's interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lab/report/summary.h"

namespace delve::lab {
namespace {

using bots::GameRecord;

// The expected values follow nearest rank on the sorted list: the p-th percentile is the value at
// rank ceil(p × n / 100), so for n = 10, p25 takes rank 3, p75 rank 8 and p99 rank ceil(9.9) = 10.
// The list is given unsorted, so the sort is tested too.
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
    // An empty list gives a max of 0 instead of failing.
    const Percentiles none = percentiles(std::vector<int>{});
    EXPECT_EQ(none.max, 0);
}

TEST(Percentiles, FromCountsAsFromTheValues) {
    // Many values, few distinct ones, as scores and turns are.
    std::vector<int> values;
    Histogram counts;
    // A fixed seed gives the same 5000 values on every run; each lies in -20..279, so negatives
    // are counted and values repeat many times.
    std::uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        const int v = static_cast<int>((x >> 16) % 300) - 20;
        values.push_back(v);
        ++counts[v];
    }
    // Both forms must agree on each prefix, from a single value to all 5000.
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
        few[i].end.ending = i < 90 ? Ending::Victory : Ending::Starvation;
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].end.ending = i < 9000 ? Ending::Victory : Ending::Fight;
    const Summary a = summarize(few);
    const Summary b = summarize(many);
    EXPECT_LT(a.win_low, 0.9);
    EXPECT_GT(a.win_high, 0.9);
    EXPECT_LT(b.win_low, 0.9);
    EXPECT_GT(b.win_high, 0.9);
    // A hundred times the games should narrow the interval about tenfold, since its width shrinks
    // with the square root of the count; the test asks only for fivefold.
    EXPECT_LT(b.win_high - b.win_low, (a.win_high - a.win_low) / 5);
    EXPECT_NEAR(a.win_low, 0.8256, 0.001);  // Wilson's interval for 90 of 100
    EXPECT_NEAR(a.win_high, 0.9448, 0.001);
}

}  // namespace
}  // namespace delve::lab
