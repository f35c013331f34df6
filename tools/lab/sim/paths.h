// Shortest paths over a printed floor, for the bots' planning.
#pragma once

#include <cstdint>
#include <vector>

#include "view.h"

namespace delve::sim {

constexpr int GRID_WIDTH = 80;  // a row's cells and padding, so that x-1 and x+1 stay inside
constexpr int GRID_CELLS = MAP_ROWS * GRID_WIDTH;
constexpr int UNREACHED = 0x7FFFFFFF;

inline int cell_index(int x, int y) {
    return y * GRID_WIDTH + x;
}
inline int index_x(int index) {
    return index % GRID_WIDTH;
}
inline int index_y(int index) {
    return index / GRID_WIDTH;
}

// How a search treats a glyph.
enum class Pass : std::uint8_t {
    Blocked,  // never entered
    Through,  // entered and left again
    Stop,     // entered as a goal, not left (the stairs leave the floor; a monster is a fight)
};

// A glyph's treatment and, for weighted searches, the cost of entering it.
struct Terrain {
    Pass pass[256] = {};
    int cost[256] = {};
    Terrain();  // everything blocked
    void set(char glyph, Pass p, int c = 1);
    Pass of(char glyph) const { return pass[static_cast<unsigned char>(glyph)]; }
    int cost_of(char glyph) const { return cost[static_cast<unsigned char>(glyph)]; }
};

// Distances from one cell to every cell, with each reached cell's previous
// cell on a shortest path. The start itself is always left, whatever it holds.
struct PathMap {
    std::vector<int> dist = std::vector<int>(GRID_CELLS, UNREACHED);
    std::vector<std::int16_t> parent = std::vector<std::int16_t>(GRID_CELLS, -1);
    std::vector<std::int16_t> queue = std::vector<std::int16_t>(GRID_CELLS);

    // Every step costs 1.
    void breadth_first(const View& view, int from, const Terrain& terrain);
    // Entering a cell costs its glyph's cost.
    void cheapest(const View& view, int from, const Terrain& terrain);

    int at(int index) const { return dist[static_cast<std::size_t>(index)]; }
};

// Appends to `keys` the moves from the search's start to `to`, in order.
void append_path_to(const PathMap& from_start, int to, std::vector<int>& keys);

// Appends the moves from `from` to the search's start, following the parents
// of a search that started at the goal (moves are symmetric).
void append_path_back(const PathMap& from_goal, int from, std::vector<int>& keys);

}  // namespace delve::sim
