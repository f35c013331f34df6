/*
 * Plays single keys on a caller-held GameState without the driver's loop: seed_start lays out the
 * first floor, and play_key moves, resolves the turn, turns a GameOver into Died and lays out the
 * next floor past the stairs.
 */
#include "game/turn_by_turn.h"

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "input/movement.h"
#include "rules/turn.h"

namespace delve {

SilentIo::SilentIo() {
    // Input has ended from the start, so an ending throws GameOver at once instead of blocking.
    io.keys.read = [](void*) { return KEY_END; };
}

GameState seed_start(std::uint32_t seed) {
    GameState g;
    seed_dice(g, seed);
    generate_floor(g);
    return g;
}

TurnResult play_key(GameState& g, int key) {
    cell(g, g.player_x, g.player_y) = FLOOR;  // as the screen leaves it
    if (!move_player(g, key)) return TurnResult::Refused;
    try {
        if (resolve_turn(g) == TurnOutcome::Continue) return TurnResult::Played;
    } catch (const GameOver&) {
        return TurnResult::Died;
    }
    g.floor += FLOOR_STEP;
    if (g.floor >= FLOOR_LIMIT) return TurnResult::Won;
    generate_floor(g);
    return TurnResult::Descended;
}

}  // namespace delve
