// Fights: what stepping onto a monster costs and earns.
#pragma once

#include "game/game_state.h"

namespace delve {

// Resolves a fight with a monster of `rank` (its letter minus 'A'). A fight
// that leaves life below zero ends the game through `die`.
void fight(GameState& g, int rank);

}  // namespace delve
