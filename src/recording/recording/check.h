// The check value of a game's state after a turn: what a recording keeps of
// each turn, so that a replay notices the very turn where a game stops
// playing out as it did when it was recorded.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace delve {

// A digest of the statistics, the player's cell, the dice and the map, the
// same on every platform.
std::uint32_t turn_check(const GameState& g);

}  // namespace delve
