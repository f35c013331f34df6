/*
 * Applies one turn's effects in a fixed order: the regeneration rolls, then the stepped-on cell's
 * item, energy and monster.
 */
#include "rules/turn.h"

#include "game/dice.h"
#include "game/driver.h"
#include "rules/combat.h"

namespace delve {

TurnOutcome resolve_turn(GameState& g) {
    // Regeneration: the further life is below its maximum, the likelier a gain.
    const int a = roll(g, g.max_life - g.life + 1);
    const int b = roll(g, g.max_life);
    if (a > b) ++g.life;

    const char glyph = cell(g, g.player_x, g.player_y);
    // Stairs end the turn before any energy is spent or item is taken.
    if (glyph == STAIRS) return TurnOutcome::Descend;
    if (glyph == '!') {
        g.life += g.max_life;
        ++g.max_life;
    }
    if (glyph == ')') ++g.guard_paren;
    if (glyph == '&') ++g.guard_amp;
    if (glyph == ':') {
        g.energy = ENERGY_FULL;
    } else if (--g.energy < 0) {
        die(g);
    }
    // A glyph that sorts below MONSTER_FIRST gives a negative rank and no fight.
    const int rank = glyph - MONSTER_FIRST;
    if (rank >= 0) fight(g, rank);
    return TurnOutcome::Continue;
}

}  // namespace delve
