// Helpers the bots share for planning a floor from its printed map.
#pragma once

#include <cstddef>
#include <vector>

#include "bots/memory.h"
#include "bots/odds.h"
#include "grid/paths.h"
#include "input/movement.h"

namespace delve::bots {

// The stairs' cell, or -1 when the map shows none.
int find_stairs(const View& view);

// The player's cell.
inline int player_cell(const View& view) {
    return grid::cell_index(view.player_x, view.player_y);
}

// Walks `keys` from their `from`-th on, starting at the player's cell, and
// calls visit(index of the key, cell, glyph) for each cell stepped onto,
// while it answers true.
template <typename Visit>
void follow(const View& view, const std::vector<int>& keys, std::size_t from, Visit visit) {
    int x = view.player_x;
    int y = view.player_y;
    for (std::size_t i = from; i < keys.size(); ++i) {
        const Step step = key_step(keys[i]);
        x += step.dx;
        y += step.dy;
        if (!visit(i, grid::cell_index(x, y), view.at(x, y))) return;
    }
}

// The cells inside the border that show `glyph`, in reading order, in
// place of what `cells` held.
void find_cells(const View& view, char glyph, std::vector<int>& cells);

// Floor, corridor and the items are walked through, the stairs end a path,
// monsters and rock are avoided.
grid::Terrain peaceful_terrain();

// The cost of a fight that fight_terrain leaves to the base terrain.
constexpr int AVOIDED = 0;

// `base` with each monster priced by `cost(rank, death)`, where `death` is
// the chance that the fight kills, from the life and guards `memory` knows:
// passed through at that cost, or left as `base` has it when the cost is
// AVOIDED.
template <typename Cost>
grid::Terrain fight_terrain(grid::Terrain base, FightTable& fights, const Memory& memory,
                            Cost cost) {
    for (int rank = 0; rank < RANKS; ++rank) {
        const double death =
            fights.death_chance(rank, memory.life, memory.guard_paren, memory.guard_amp);
        const int c = cost(rank, death);
        if (c != AVOIDED) base.set(static_cast<char>(MONSTER_FIRST + rank), grid::Pass::Through, c);
    }
    return base;
}

// Energy left after walking `steps` steps from `energy` to a cell that costs
// nothing to enter (food or the stairs): the last step is free.
inline int energy_after_free_step(int energy, int steps) {
    return energy - (steps - 1);
}

}  // namespace delve::bots
