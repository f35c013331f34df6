/*
 * Reads the printed map: a row-major scan that finds the first stairs, a scan that collects every
 * cell holding a glyph, and a terrain that walks through floor, corridor and items but ends at the
 * stairs.
 */
#include "lab/sim/planning.h"

namespace delve::sim {

int find_stairs(const View& view) {
    for (int y = 0; y < MAP_ROWS; ++y) {
        for (int x = 0; x < MAP_COLS; ++x) {
            if (view.at(x, y) == STAIRS) return grid::cell_index(x, y);
        }
    }
    return -1;
}

void find_cells(const View& view, char glyph, std::vector<int>& cells) {
    cells.clear();
    // The outer rows and columns are skipped here.
    for (int y = 1; y < MAP_ROWS - 1; ++y) {
        for (int x = 1; x < MAP_COLS - 1; ++x) {
            if (view.at(x, y) == glyph) cells.push_back(grid::cell_index(x, y));
        }
    }
}

grid::Terrain peaceful_terrain() {
    grid::Terrain t;
    for (const char g : {FLOOR, CORRIDOR, '!', ')', '&', ':'}) t.set(g, grid::Pass::Through);
    t.set(STAIRS, grid::Pass::Stop);
    return t;
}

}  // namespace delve::sim
