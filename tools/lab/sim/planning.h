// Helpers the bots share for planning a floor from its printed map.
#pragma once

#include "lab/grid/paths.h"
#include "lab/sim/memory.h"
#include "lab/sim/odds.h"

namespace delve::sim {

// The stairs' cell, or -1 when the map shows none.
int find_stairs(const View& view);

// The player's cell.
inline int player_cell(const View& view) {
    return grid::cell_index(view.player_x, view.player_y);
}

// Floor, corridor and the items are walked through, the stairs end a path,
// monsters and rock are avoided.
grid::Terrain peaceful_terrain();

// Energy left after walking `steps` steps from `energy` to a cell that costs
// nothing to enter (food or the stairs): the last step is free.
inline int energy_after_free_step(int energy, int steps) {
    return energy - (steps - 1);
}

}  // namespace delve::sim
