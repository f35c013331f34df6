#include "rules/combat.h"

#include "game/dice.h"
#include "game/driver.h"
#include "game/io.h"
#include "game/texts.h"

namespace delve {

void fight(GameState& g, int rank) {
    // Five rolls in a fixed order; the guards reduce the damage.
    const int p = roll(g, rank / 6 + 3);
    const int q = roll(g, rank / 4 + 3);
    const int u = roll(g, g.guard_paren);
    const int v = roll(g, g.guard_amp);
    const int w = roll(g, rank / 2 + 8);
    int damage = p * q - u - v + w;
    if (damage <= 0) damage = roll(g, rank + 1);

    g.life -= damage + 1;
    if (g.life < 0) die(g);

    g.score += rank;
    g.energy -= roll(g, 6);
    g.score += 1;

    // At most one level per fight, however far the score has gone.
    if (2 * g.level * g.level < g.score) {
        ++g.level;
        g.max_life += g.level;
        put_line(g, LEVEL_LINE);
    }
}

}  // namespace delve
