// Lays out a floor: rooms around a cursor that walks a 3x3 lattice of room
// centres, straight corridors between them, and the stairs where it stops.
#pragma once

#include "game/game_state.h"

namespace delve {

constexpr int ROOM_PASSES = 11;
constexpr int LANE_LIMIT = 4;    // lane numbers stay 1 to 3
constexpr int LANE_STEP_Y = 7;   // rows between lattice rows
constexpr int LANE_STEP_X = 26;  // columns between lattice columns

// Clears the map to rock and digs the current floor out of it; puts the
// player and the cursor at the start. Reads `floor` for the monster letters.
void generate_floor(GameState& g);

}  // namespace delve
