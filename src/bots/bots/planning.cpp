/*
 * Locates glyphs on the printed map as flat cell indices, and builds the terrain that plans
 * without fighting walk over.
 */
#include "bots/planning.h"

#include <cstring>

namespace delve::bots {

int find_stairs(const View& view) {
    // A row's terminator is 0, never the stairs: the rows read as one run.
    const char* cells = grid::flat(view.map);
    const void* found = std::memchr(cells, STAIRS, grid::GRID_CELLS);
    return found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - cells);
}

void find_cells(const View& view, char glyph, std::vector<int>& cells) {
    cells.clear();
    for (int y = 1; y < MAP_ROWS - 1; ++y) {
        const char* const row = view.map[y];
        const char* const end = row + MAP_COLS - 1;
        for (const char* at = row + 1; at < end; ++at) {
            // memchr jumps to the next match; the loop's ++at then resumes one past it, so each
            // match is pushed once, and no match ends the row.
            at = static_cast<const char*>(
                std::memchr(at, glyph, static_cast<std::size_t>(end - at)));
            if (at == nullptr) break;
            cells.push_back(grid::cell_index(static_cast<int>(at - row), y));
        }
    }
}

grid::Terrain peaceful_terrain() {
    grid::Terrain t;
    for (const char g : {FLOOR, CORRIDOR, '!', ')', '&', ':'}) t.set(g, grid::Pass::Through);
    // Stop lets a path end on the stairs but never pass over them, so a route cannot step through
    // them to reach something beyond.
    t.set(STAIRS, grid::Pass::Stop);
    return t;
}

}  // namespace delve::bots
