/*
 * Pins the dice to a fixed sequence: seed 1 gives known first draws, reseeding with the same value
 * restarts the sequence, and roll turns exactly one draw into a value from 0 to |n| - 1 for either
 * sign of n, or 0 when n is 0.
 */
#include <gtest/gtest.h>

#include "game/dice.h"

namespace delve {
namespace {

TEST(Dice, SeedOneGivesThePinnedSequence) {
    GameState g;
    seed_dice(g, 1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (const int want : expected) EXPECT_EQ(draw(g), want);
}

TEST(Dice, SeedingRestartsTheSequence) {
    GameState g;
    seed_dice(g, 0xFFFFFFFFu);
    const int first = draw(g);
    draw(g);
    seed_dice(g, 0xFFFFFFFFu);
    EXPECT_EQ(draw(g), first);
}

// Each row: a range n and the remainder expected from the seed-1 first draw, 41.
struct RollCase {
    int n;
    int expected;
};

class RollFirstDraw : public ::testing::TestWithParam<RollCase> {};

TEST_P(RollFirstDraw, IsTheRemainderTruncatedTowardZero) {
    GameState g;
    seed_dice(g, 1);
    EXPECT_EQ(roll(g, GetParam().n), GetParam().expected);
    EXPECT_EQ(draw(g), 18467) << "roll spends exactly one draw";
}

// With the first draw 41, n of 4 gives 1, n of 42 gives 41, and a negative n gives the same value
// as its magnitude; n of 0 gives 0 yet still spends the draw.
INSTANTIATE_TEST_SUITE_P(Ranges, RollFirstDraw,
                         ::testing::Values(RollCase{1, 0}, RollCase{4, 1}, RollCase{6, 5},
                                           RollCase{41, 0}, RollCase{42, 41}, RollCase{-1, 0},
                                           RollCase{-4, 1}, RollCase{-6, 5}, RollCase{-42, 41},
                                           RollCase{0, 0}));

TEST(Dice, RollStaysInRangeForEveryRangeSign) {
    GameState g;
    seed_dice(g, 7);
    for (int n = -30; n <= 30; ++n) {
        SCOPED_TRACE(n);
        for (int i = 0; i < 200; ++i) {
            const int r = roll(g, n);
            EXPECT_GE(r, 0);
            EXPECT_LE(r, n == 0 ? 0 : (n > 0 ? n : -n) - 1);
        }
    }
}

}  // namespace
}  // namespace delve
