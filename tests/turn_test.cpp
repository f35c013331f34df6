/*
 * Tests single turns and fights by calling resolve_turn and fight directly on a ScriptedGame's
 * state. A death arrives as a GameEnded exception, and its message lands in the game's output.
 * step_on puts a glyph under the player before resolving, so every case uses the same player cell.
 * Where a result depends on the dice, find_seed scans seeds until a predicate holds that repeats
 * the rule's own draws on a probe state. The test then rebuilds the expected numbers by drawing
 * again from that seed, so each predicate must draw in exactly the order the rule does.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/dice.h"
#include "rules/combat.h"
#include "rules/turn.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

// The first seed from which `wanted` holds of a fresh draw sequence.
std::uint32_t find_seed(const std::function<bool(GameState&)>& wanted) {
    // Seeds are tried from 1 upward on a fresh probe each time, so a given predicate always yields
    // the same seed; if none passes, the failure is recorded and the test carries on with seed 0.
    for (std::uint32_t seed = 1; seed < 1000000; ++seed) {
        GameState probe;
        seed_dice(probe, seed);
        if (wanted(probe)) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

// The outcome of one turn on `glyph`, or the status if the game ended.
struct TurnResult {
    // outcome keeps Continue when the turn ended the game, and status is set only then.
    bool ended = false;
    int status = -1;
    TurnOutcome outcome = TurnOutcome::Continue;
};

TurnResult step_on(testing::ScriptedGame& game, char glyph) {
    GameState& g = game.state;
    // The glyph goes under the player, so resolve_turn handles the turn as a step onto it;
    // EachGlyphAtFullLife checks afterwards that it is still there.
    g.map[g.player_y][g.player_x] = glyph;
    TurnResult result;
    try {
        result.outcome = resolve_turn(g);
    } catch (const testing::GameEnded& ended) {
        result.ended = true;
        result.status = ended.status;
    }
    return result;
}

// With life at its maximum, regeneration never gains, so each row's result
// is exact whatever the dice say.
TEST(Turn, EachGlyphAtFullLife) {
    struct Case {
        char glyph;
        int energy;
        bool descend;
        bool dies;
        int energy_after;
        int life_after;
        int max_life_after;
        int paren_after;
        int amp_after;
    };
    // The unchanged columns show a fresh state's life and maximum of 9 and guards of 4 and 2; for
    // example, '!' at life 9 ends with life 18 and maximum 10, and ':' sets energy to 99 whatever
    // it was.
    const Case cases[] = {
        {'%', 50, true, false, 50, 9, 9, 4, 2},  // the stairs spend no energy
        {'%', -3, true, false, -3, 9, 9, 4, 2},  // not even when it is negative
        {'.', 50, false, false, 49, 9, 9, 4, 2},
        {'#', 1, false, false, 0, 9, 9, 4, 2},    // energy 0 is alive
        {'.', 0, false, true, -1, 9, 9, 4, 2},    // -1 starves
        {':', -3, false, false, 99, 9, 9, 4, 2},  // food refills even from below 0
        {':', 0, false, false, 99, 9, 9, 4, 2},
        {')', 10, false, false, 9, 9, 9, 5, 2},
        {'&', 10, false, false, 9, 9, 9, 4, 3},
        {'!', 10, false, false, 9, 18, 10, 4, 2},
        {'A', 0, false, true, -1, 9, 9, 4, 2},  // starvation comes before the fight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.glyph << "' with energy " << c.energy);
        // The script's single key is for the death message, which waits for a key before the game
        // ends.
        testing::ScriptedGame game("k");
        game.fill_map(FLOOR);
        seed_dice(game.state, 77);
        game.state.energy = c.energy;
        const TurnResult r = step_on(game, c.glyph);
        const GameState& g = game.state;
        EXPECT_EQ(r.ended, c.dies);
        if (c.dies) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(game.all_output(), "you died\n");
            EXPECT_EQ(game.keys_read(), 1u) << "the ending waits for one key";
        } else {
            EXPECT_EQ(r.outcome == TurnOutcome::Descend, c.descend);
            EXPECT_EQ(game.all_output(), "");
        }
        EXPECT_EQ(g.energy, c.energy_after);
        EXPECT_EQ(g.life, c.life_after);
        EXPECT_EQ(g.max_life, c.max_life_after);
        EXPECT_EQ(g.guard_paren, c.paren_after);
        EXPECT_EQ(g.guard_amp, c.amp_after);
        EXPECT_EQ(g.score, 0);
        EXPECT_EQ(g.level, 0);
        EXPECT_EQ(g.map[g.player_y][g.player_x], c.glyph) << "the rules never write the map";
    }
}

TEST(Turn, LifePotionAddsTheMaximumAfterRegeneration) {
    // Life 5 of 9: regeneration draws a = roll(5) and b = roll(9).
    const auto regen = [](bool gains) {
        // The predicate draws as regeneration does, roll(5) then roll(9), so find_seed picks dice
        // on which regeneration gains, or does not, as wanted.
        return [gains](GameState& p) {
            const int a = roll(p, 5);
            const int b = roll(p, 9);
            return (a > b) == gains;
        };
    };
    struct Case {
        bool gains;
        int life_after;
    };
    // Without a gain, life 5 plus the potion's 9 gives 14; with the gained point, 6 plus 9 gives
    // 15; either way the maximum goes from 9 to 10.
    for (const Case c : {Case{false, 14}, Case{true, 15}}) {
        SCOPED_TRACE(c.gains ? "regeneration gains" : "regeneration gains nothing");
        testing::ScriptedGame game;
        seed_dice(game.state, find_seed(regen(c.gains)));
        game.state.life = 5;
        step_on(game, '!');
        EXPECT_EQ(game.state.life, c.life_after);
        EXPECT_EQ(game.state.max_life, 10);
    }
}

TEST(Turn, RegenerationAtAndAboveTheMaximum) {
    // Life above the maximum: at +1 the first range is 0, which spends a draw
    // and gains nothing; at +2 the range is -1, always 0; from +3 gains are
    // possible again.
    struct Case {
        int above;
        bool can_gain;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.above);
        int gains = 0;
        for (std::uint32_t seed = 0; seed < 2000; ++seed) {
            testing::ScriptedGame game;
            seed_dice(game.state, seed);
            game.state.life = game.state.max_life + c.above;
            step_on(game, '.');
            // A probe from the same seed draws twice, and the turn must leave the dice exactly
            // there, so regeneration spends both its draws even when its ranges are 0 or below.
            GameState probe;
            seed_dice(probe, seed);
            draw(probe);
            draw(probe);
            EXPECT_EQ(game.state.rng_state, probe.rng_state) << "two draws per turn";
            gains += game.state.life - (game.state.max_life + c.above);
        }
        EXPECT_EQ(gains > 0, c.can_gain);
    }
}

TEST(Turn, RegenerationFromZeroGainsHalfTheTime) {
    int gains = 0;
    constexpr int TRIALS = 20000;
    for (std::uint32_t seed = 0; seed < TRIALS; ++seed) {
        testing::ScriptedGame game;
        // The multiplier is odd, so each trial still gets a distinct seed.
        seed_dice(game.state, seed * 2654435761u);
        game.state.life = 0;
        step_on(game, '.');
        gains += game.state.life;
    }
    // gains sums the final lives, which all start at 0, and must fall within 10000 ± 400.
    EXPECT_NEAR(gains, TRIALS / 2.0, TRIALS / 50.0);
}

// ---- Fights ----

// Damage of a fight's first five rolls, before any redraw.
int raw_damage(GameState& p, int rank, int paren = 4, int amp = 2) {
    // The rolls come in the order and ranges fight uses; at rank 7 they are roll(4), roll(4),
    // roll(paren), roll(amp), roll(11).
    const int a = roll(p, rank / 6 + 3);
    const int b = roll(p, rank / 4 + 3);
    const int c = roll(p, paren);
    const int d = roll(p, amp);
    const int e = roll(p, rank / 2 + 8);
    return a * b - c - d + e;
}

TEST(Combat, FirstFightSurvivedGivesLevelOne) {
    for (int rank = 0; rank < 26; ++rank) {
        SCOPED_TRACE(rank);
        testing::ScriptedGame game;
        seed_dice(game.state, static_cast<std::uint32_t>(rank) + 100);
        game.state.life = 100;
        fight(game.state, rank);
        EXPECT_EQ(game.state.level, 1);
        EXPECT_EQ(game.state.max_life, 10);
        // Score rises by rank + 1, and the energy bounds allow the fight to take 0 to 5 from a
        // fresh 99.
        EXPECT_EQ(game.state.score, rank + 1);
        EXPECT_GE(game.state.energy, 94);
        EXPECT_LE(game.state.energy, 99);
        EXPECT_LT(game.state.life, 100);
        EXPECT_EQ(game.all_output(), "you gain level\n");
    }
}

TEST(Combat, CostRangesByRank) {
    struct Case {
        int rank;
        int least;
        int most;
        std::uint32_t trials;
    };
    // Rank 25 rolls over ranges of 7, 9 and 20 where rank 0 rolls over 3, 3 and 8, so its extremes
    // need far more seeds to turn up.
    for (const Case c : {Case{0, 1, 12, 50000}, Case{25, 1, 68, 400000}}) {
        SCOPED_TRACE(c.rank);
        int least = 1000;
        int most = 0;
        for (std::uint32_t seed = 0; seed < c.trials; ++seed) {
            testing::ScriptedGame game;
            seed_dice(game.state, seed);
            game.state.life = 1000;
            fight(game.state, c.rank);
            // A starting life of 1000 keeps every fight survivable, so the life lost is the whole
            // cost.
            const int cost = 1000 - game.state.life;
            least = std::min(least, cost);
            most = std::max(most, cost);
        }
        EXPECT_EQ(least, c.least);
        EXPECT_EQ(most, c.most);
    }
}

TEST(Combat, DamageOfZeroOrLessIsRedrawn) {
    struct Case {
        int rank;
        int redraw_range;
    };
    for (const Case c : {Case{0, 1}, Case{7, 8}}) {
        SCOPED_TRACE(c.rank);
        // Repeats the five raw rolls on a probe, then the redraw and the energy roll, which is the
        // order fight must follow.
        const std::uint32_t seed =
            find_seed([&](GameState& p) { return raw_damage(p, c.rank) <= 0; });
        GameState probe;
        seed_dice(probe, seed);
        raw_damage(probe, c.rank);
        const int redraw = roll(probe, c.redraw_range);
        const int energy_roll = roll(probe, 6);

        testing::ScriptedGame game;
        seed_dice(game.state, seed);
        game.state.life = 50;
        fight(game.state, c.rank);
        // A redrawn damage costs the redraw plus one, so a redraw of 0 still costs 1.
        EXPECT_EQ(game.state.life, 50 - redraw - 1);
        EXPECT_EQ(game.state.energy, 99 - energy_roll);
        EXPECT_EQ(game.state.rng_state, probe.rng_state) << "seven draws in all";
    }
}

TEST(Combat, LifeZeroSurvivesAndBelowZeroDies) {
    // 'A' with damage redrawn from roll(1) costs exactly 1.
    const std::uint32_t seed = find_seed([](GameState& p) { return raw_damage(p, 0) <= 0; });
    struct Case {
        int life;
        bool dies;
    };
    // A cost of 1 takes life 1 to 0, which survives, and life 0 to -1, which dies.
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.life);
        testing::ScriptedGame game("q");
        seed_dice(game.state, seed);
        game.state.life = c.life;
        bool died = false;
        try {
            fight(game.state, 0);
        } catch (const testing::GameEnded& ended) {
            died = true;
            EXPECT_EQ(ended.status, 0);
        }
        EXPECT_EQ(died, c.dies);
        EXPECT_EQ(game.state.life, c.life - 1);
        if (c.dies) {
            EXPECT_EQ(game.all_output(), "you died\n");
            EXPECT_EQ(game.state.score, 0) << "a lost fight scores nothing";
            EXPECT_EQ(game.state.energy, 99);
            EXPECT_EQ(game.state.level, 0);
        } else {
            EXPECT_EQ(game.all_output(), "you gain level\n");
            EXPECT_EQ(game.state.score, 1);
        }
    }
}

TEST(Combat, NegativeEnergyKillsOnlyOnTheNextCostlyStep) {
    // Energy 2 and an energy roll of 5 leave -3 after the fight.
    const std::uint32_t seed = find_seed([](GameState& p) {
        // Repeats the fight's draws, with the redraw only when raw damage is 0 or less, so the
        // energy roll tested is the one fight will make.
        const int damage = raw_damage(p, 0);
        if (damage <= 0) roll(p, 1);
        return roll(p, 6) == 5;
    });
    struct Case {
        char next;
        bool dies;
        int energy_after;
    };
    // After the fight leaves -3: '.' costs one and starves at -4, food refills to 99, and the
    // stairs spend nothing.
    for (const Case c : {Case{'.', true, -4}, Case{':', false, 99}, Case{'%', false, -3}}) {
        SCOPED_TRACE(c.next);
        testing::ScriptedGame game("q");
        game.fill_map(FLOOR);
        seed_dice(game.state, seed);
        game.state.life = 50;
        game.state.energy = 2;
        fight(game.state, 0);
        ASSERT_EQ(game.state.energy, -3) << "the fight itself does not starve";
        const TurnResult next = step_on(game, c.next);
        EXPECT_EQ(next.ended, c.dies);
        EXPECT_EQ(game.state.energy, c.energy_after);
    }
}

TEST(Combat, LevelsComeAtTheirThresholdsOneAtATime) {
    testing::ScriptedGame game;
    GameState& g = game.state;
    seed_dice(g, 5);
    g.life = 100000;
    // Rank 0 fights score one point each: levels at scores 1, 3, 9, 19, 33.
    const int level_at[] = {0, 1, 1, 2, 2, 2, 2, 2, 2, 3};
    for (int score = 1; score <= 9; ++score) {
        fight(g, 0);
        EXPECT_EQ(g.level, level_at[score]) << "score " << score;
    }
    EXPECT_EQ(g.max_life, 9 + 1 + 2 + 3);
    while (g.score < 33) fight(g, 0);
    EXPECT_EQ(g.level, 5);
    EXPECT_EQ(g.max_life, 9 + 1 + 2 + 3 + 4 + 5);

    // A big score gained at once still gives a single level per fight.
    testing::ScriptedGame big;
    seed_dice(big.state, 5);
    big.state.life = 100000;
    // Score 26 passes the thresholds 1, 3, 9 and 19 in one fight, yet the level rises only to 1;
    // the second fight, at score 52, gives level 2.
    fight(big.state, 25);
    EXPECT_EQ(big.state.score, 26);
    EXPECT_EQ(big.state.level, 1);
    fight(big.state, 25);
    EXPECT_EQ(big.state.level, 2);
    EXPECT_EQ(big.all_output(), "you gain level\nyou gain level\n");
}

// At rank 10 the fight subtracts roll(paren) and roll(amp), so raising either guard by 2 widens
// what can be subtracted, and the mean over 20000 seeds must drop by more than 0.5.
TEST(Combat, GuardsWidenTheReductions) {
    // Over many fights, more guard items lower the mean cost.
    const auto mean_cost = [](int paren, int amp) {
        long total = 0;
        for (std::uint32_t seed = 0; seed < 20000; ++seed) {
            testing::ScriptedGame game;
            seed_dice(game.state, seed);
            game.state.life = 1000;
            game.state.guard_paren = paren;
            game.state.guard_amp = amp;
            fight(game.state, 10);
            total += 1000 - game.state.life;
        }
        return static_cast<double>(total) / 20000.0;
    };
    const double base = mean_cost(4, 2);
    EXPECT_LT(mean_cost(6, 2), base - 0.5);
    EXPECT_LT(mean_cost(4, 4), base - 0.5);
}

}  // namespace
}  // namespace delve
