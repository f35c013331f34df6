// What the solver knows of a floor before searching it: for every cell, the
// least energy that could still reach the stairs from there (a bound that
// never overstates it, so states below it are dropped safely), and the
// walking costs its ordering of states uses. Cells are those of the grid
// (grid/grid.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game_state.h"
#include "grid/paths.h"

namespace delve::solver {

// A cell's index on the grid, as the maps index it.
inline std::size_t cell_index(int x, int y) {
    return static_cast<std::size_t>(grid::cell_index(x, y));
}

// A food cell and the energy spent walking to it from each cell.
struct Food {
    std::size_t index = 0;     // the cell
    int special = 0;           // its number among the floor's items and monsters
    std::vector<int> walk_to;  // energy spent reaching it, grid::UNREACHED where it cannot be
    int walk_to_stairs = 0;    // energy spent from it to the stairs, with no food on the way
};

struct FloorMaps {
    // The least energy a player standing on the cell must hold to have any
    // way to the stairs: every step costs 1 but a step onto food (which
    // refills) or the stairs (which are left at once), fights cost nothing
    // and every food of the floor as laid out is still there. Either way
    // optimistic, so a state holding less can never leave the floor. 0
    // next to the stairs or such a food: those steps take any energy, even
    // below zero, where a fight can leave it. See may_leave.
    std::vector<int> need;
    // Energy spent walking to the stairs with no food on the way.
    std::vector<int> walk;
    std::vector<Food> foods;
    // For each cell, its number among the cells whose glyph acts when
    // stepped on (items and monsters), or -1.
    std::vector<std::int16_t> special;
    int specials = 0;
};

// Whether a player on the cell with `energy` may still reach the stairs.
inline bool may_leave(const FloorMaps& maps, std::size_t index, int energy) {
    const int need = maps.need[index];
    return need == 0 || energy >= need;
}

// The maps of the floor in `g`, taken as laid out (the player's cell counts
// as floor).
FloorMaps floor_maps(const GameState& g);

// The energy the player could hold on reaching the stairs from `index` with
// `energy`, going straight there or by one uneaten food (`eaten` is the
// bit set of the special cells stepped on): an estimate that orders states,
// not a bound.
int energy_at_stairs(const FloorMaps& maps, std::size_t index, int energy,
                     const std::uint64_t* eaten);

}  // namespace delve::solver
