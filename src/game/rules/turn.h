// What a move does: regeneration, then the effect of the cell stepped onto.
#pragma once

#include "game/game_state.h"

namespace delve {

// Resolves the turn after a move: `Descend` on the stairs, else `Continue`.
// Starvation, or a lost fight, ends the game through `die`.
TurnOutcome resolve_turn(GameState& g);

}  // namespace delve
