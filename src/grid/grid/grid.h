// The floor as the searches of the bots and the solver see it: one run of
// cells, row after row, each row ending in its terminator. A cell's index
// is its offset in GameState::map and in a screen's rows alike, so a search
// reads the glyphs where they are, with no copy.
#pragma once

#include "game/game_state.h"
#include "input/movement.h"

namespace delve::grid {

constexpr int GRID_WIDTH = ROW_STRIDE;  // a row's cells and its terminator, which no search enters
constexpr int GRID_CELLS = MAP_ROWS * GRID_WIDTH;

// A floor's rows, as the game keeps them (GameState::map) and as a bot's
// view holds the screen's (bots::View::map).
using Rows = const char (*)[ROW_STRIDE];

inline int cell_index(int x, int y) {
    return y * GRID_WIDTH + x;
}
inline int index_x(int index) {
    return index % GRID_WIDTH;
}
inline int index_y(int index) {
    return index / GRID_WIDTH;
}

// The glyphs as one run: index = y * GRID_WIDTH + x.
inline const char* flat(Rows rows) {
    return &rows[0][0];
}

// The offsets of a cell's eight neighbours. Rows 0 and MAP_ROWS - 1 and
// column 0 are rock on every floor, and column MAP_COLS is the terminator,
// so a search that never enters rock never steps off the grid.
constexpr int NEIGHBOURS[8] = {
    -GRID_WIDTH - 1, -GRID_WIDTH, -GRID_WIDTH + 1, -1, 1,
    GRID_WIDTH - 1,  GRID_WIDTH,  GRID_WIDTH + 1,
};

// The move key for a step from a cell to a neighbouring one.
inline int key_between(int from, int to) {
    return key_for_step(index_x(to) - index_x(from), index_y(to) - index_y(from));
}

}  // namespace delve::grid
