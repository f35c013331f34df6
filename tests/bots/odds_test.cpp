// The odds of a fight, against every combination of the five rolls.
#include <gtest/gtest.h>

#include <array>

#include "bots/odds.h"

namespace delve::bots {
namespace {

// Every roll in turn, each outcome equally likely, as the rules draw them.
std::array<double, MAX_DAMAGE + 2> enumerate_costs(int rank, int guard_paren, int guard_amp) {
    // Index k of the array holds the chance that a fight costs exactly k life, so index 0 never
    // gets any weight; the size reaches MAX_DAMAGE + 1 because the costliest fight lands there.
    std::array<double, MAX_DAMAGE + 2> cost{};
    // Each roll is drawn uniformly from 0 to its range minus one. For rank 0 with guards 4 and 2
    // the ranges are 3, 3, 4, 2 and 8.
    const int ranges[5] = {rank / 6 + 3, rank / 4 + 3, guard_paren, guard_amp, rank / 2 + 8};
    // Every combination has the same weight: for rank 0 with guards 4 and 2 that is 1 /
    // (3·3·4·2·8) = 1/576.
    const double weight = 1.0 / (ranges[0] * ranges[1] * ranges[2] * ranges[3] * ranges[4]);
    for (int p = 0; p < ranges[0]; ++p) {
        for (int q = 0; q < ranges[1]; ++q) {
            for (int u = 0; u < ranges[2]; ++u) {
                for (int v = 0; v < ranges[3]; ++v) {
                    for (int w = 0; w < ranges[4]; ++w) {
                        // The damage grows with the product of the first two rolls, falls with
                        // both guard rolls, and grows with the last roll.
                        const int d = p * q - u - v + w;
                        // A positive damage d costs d + 1 life. For rank 0 the largest d is 2·2 −
                        // 0 − 0 + 7 = 11, a cost of 12.
                        if (d > 0) {
                            cost[static_cast<std::size_t>(d + 1)] += weight;
                            continue;
                        }
                        // A damage of zero or less is replaced by a redraw spread evenly over 0 to
                        // rank, each costing redraw + 1 life. At rank 0 this is always a cost of
                        // 1.
                        for (int redraw = 0; redraw <= rank; ++redraw) {
                            cost[static_cast<std::size_t>(redraw + 1)] += weight / (rank + 1);
                        }
                    }
                }
            }
        }
    }
    return cost;
}

TEST(Odds, MatchEveryCombinationOfTheRolls) {
    struct Case {
        int rank, guard_paren, guard_amp;
    };
    const Case cases[] = {{0, 4, 2},  {1, 4, 2},  {2, 5, 2},    {7, 4, 3},
                          {12, 9, 7}, {25, 4, 2}, {25, 15, 12}, {25, 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "rank " << c.rank << " guards " << c.guard_paren << "," << c.guard_amp);
        const auto cost = enumerate_costs(c.rank, c.guard_paren, c.guard_amp);
        const DamageOdds odds = damage_odds(c.rank, c.guard_paren, c.guard_amp);
        // After k has been taken away, `above` holds the chance that the fight costs more than k
        // life, which is what chance_above[k] must match.
        double above = 1.0;
        double mean = 0;
        for (int k = 0; k <= MAX_DAMAGE; ++k) {
            above -= cost[static_cast<std::size_t>(k)];
            mean += k * cost[static_cast<std::size_t>(k)];
            EXPECT_NEAR(odds.chance_above[static_cast<std::size_t>(k)], above, 1e-9) << k;
        }
        EXPECT_NEAR(odds.mean, mean, 1e-9);
    }
}

TEST(Odds, KnownCases) {
    // 'A' with the starting guards costs 1 to 12 life: never more.
    const DamageOdds a = damage_odds(0, 4, 2);
    // Index 0 of the cost never gets weight, so nothing is taken off the first 1.
    EXPECT_DOUBLE_EQ(a.chance_above[0], 1.0);  // every fight costs at least 1
    EXPECT_GT(a.chance_above[11], 0.0);
    EXPECT_EQ(a.chance_above[12], 0.0);
    // 'Z' costs at most 68.
    const DamageOdds z = damage_odds(25, 4, 2);
    // For rank 25 the ranges are 7, 9, 4, 2 and 20. The largest damage is 6·8 + 19 = 67, which
    // costs 68 life.
    EXPECT_GT(z.chance_above[67], 0.0);
    EXPECT_EQ(z.chance_above[68], 0.0);
}

// The table may overstate the chance of dying but must never understate it. The guards here run
// from 4,2 up to 33,16.
TEST(FightTable, KeptOddsAreNeverKinderThanTheTruth) {
    FightTable table;
    for (int guards = 0; guards < 30; ++guards) {
        const int paren = 4 + guards;
        const int amp = 2 + guards / 2;
        for (const int rank : {0, 9, 25}) {
            for (const int life : {3, 10, 30}) {
                SCOPED_TRACE(::testing::Message()
                             << paren << "," << amp << " rank " << rank << " life " << life);
                const double exact =
                    damage_odds(rank, paren, amp).chance_above[static_cast<std::size_t>(life)];
                const double kept = table.death_chance(rank, life, paren, amp);
                EXPECT_GE(kept, exact - 1e-12);
            }
        }
    }
    // These expectations pin the two ends: more life than MAX_DAMAGE gives a chance of 0, and
    // negative life gives a chance of 1.
    EXPECT_EQ(table.death_chance(25, MAX_DAMAGE + 1, 4, 2), 0.0);
    EXPECT_EQ(table.death_chance(0, -1, 4, 2), 1.0);
}

// Odds worked out once serve every table of the thread, and every game:
// each table still answers exactly what damage_odds works out.
TEST(FightTable, SharedOddsAreExactlyTheWorkedOutOnes) {
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE(game);
        // Each game gets a new table, yet the answers must equal odds worked out directly.
        FightTable table;
        for (int step = 0; step < 40; ++step) {
            const int paren = 4 + step / 2;
            const int amp = 2 + step / 3;
            // The rank steps by 7 modulo RANKS, shifted by the game number, so each game asks for
            // a different mix of ranks.
            const int rank = (step * 7 + game) % RANKS;
            const DamageOdds& kept = table.odds(rank, paren, amp);
            // The table may keep odds for guards a little smaller: find which.
            bool matched = false;
            // The search starts from the starting guards 4,2 and stops at the first pair whose
            // odds are bit-for-bit equal. A match within a tolerance is not enough.
            for (int p = 4; p <= paren && !matched; ++p) {
                for (int a = 2; a <= amp && !matched; ++a) {
                    const DamageOdds exact = damage_odds(rank, p, a);
                    matched = exact.chance_above == kept.chance_above && exact.mean == kept.mean;
                }
            }
            EXPECT_TRUE(matched) << "rank " << rank << " guards " << paren << "," << amp;
        }
    }
}

}  // namespace
}  // namespace delve::bots
