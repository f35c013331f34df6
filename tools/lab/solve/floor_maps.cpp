/*
 * Computes energy maps for one floor. The copied glyphs mark each item and monster with a
 * consecutive special number, and foods are collected. `walking_costs` runs a multi-source
 * breadth-first search toward a set of free cells. It runs from the stairs, then again as foods
 * join the free set, and once for each food alone. `energy_at_stairs` combines these maps to
 * estimate the energy left on reaching the stairs, either directly or by way of an uneaten food.
 */
#include "lab/solve/floor_maps.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace delve::lab::solve {

namespace {

constexpr std::array<std::array<int, 2>, 8> NEIGHBOURS{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// The glyphs of the floor as laid out, one per cell, the player's cell as floor.
std::vector<char> glyphs_of(const GameState& g) {
    std::vector<char> glyphs(CELLS);
    for (int y = 0; y < MAP_ROWS; ++y) {
        for (int x = 0; x < MAP_COLS; ++x) glyphs[cell_index(x, y)] = cell(g, x, y);
    }
    if (g.player_x >= 0 && g.player_x < MAP_COLS && g.player_y >= 0 && g.player_y < MAP_ROWS) {
        // The player's cell is set to floor only when it is on the map, so the player's glyph is
        // never counted as special.
        glyphs[cell_index(g.player_x, g.player_y)] = FLOOR;
    }
    return glyphs;
}

template <typename Visit>
void for_each_neighbour(std::size_t index, Visit visit) {
    // Decodes the index row-major, with MAP_COLS cells per row.
    const auto x = static_cast<int>(index % MAP_COLS);
    const auto y = static_cast<int>(index / MAP_COLS);
    for (const auto& [dx, dy] : NEIGHBOURS) {
        const int nx = x + dx;
        const int ny = y + dy;
        // Off-map neighbours are skipped, so edge cells have fewer than eight.
        if (nx >= 0 && nx < MAP_COLS && ny >= 0 && ny < MAP_ROWS) visit(cell_index(nx, ny));
    }
}

// Energy spent from each cell until a step onto a `free` cell, where every
// other step onto a cell that is neither rock nor stairs costs 1.
std::vector<int> walking_costs(const std::vector<char>& glyphs, const std::vector<bool>& free) {
    std::vector<int> cost(CELLS, UNREACHABLE);
    std::vector<std::size_t> queue;
    queue.reserve(CELLS);
    for (std::size_t i = 0; i < CELLS; ++i) {
        // Rock and stairs never receive a cost.
        if (glyphs[i] == ROCK || glyphs[i] == STAIRS) continue;
        bool next_to_free = false;
        // A cell next to any free cell costs 0, because stepping onto the free cell is free.
        for_each_neighbour(i, [&](std::size_t n) { next_to_free = next_to_free || free[n]; });
        if (next_to_free) {
            cost[i] = 0;
            queue.push_back(i);
        }
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t at = queue[head];
        for_each_neighbour(at, [&](std::size_t n) {
            // Each cell is set once, in breadth-first order, so its cost is its step count: a
            // neighbour of a 0-cost cell gets 1.
            if (glyphs[n] == ROCK || glyphs[n] == STAIRS || cost[n] != UNREACHABLE) return;
            cost[n] = cost[at] + 1;
            queue.push_back(n);
        });
    }
    return cost;
}

}  // namespace

FloorMaps floor_maps(const GameState& g) {
    const std::vector<char> glyphs = glyphs_of(g);
    FloorMaps maps;
    // Cells that are neither items nor monsters keep -1.
    maps.special.assign(CELLS, -1);
    std::vector<bool> free(CELLS, false);
    for (std::size_t i = 0; i < CELLS; ++i) {
        const char glyph = glyphs[i];
        if (glyph == STAIRS) free[i] = true;
        const bool item =
            glyph != 0 && std::string_view(ITEM_GLYPHS).find(glyph) != std::string_view::npos;
        if (!item && !is_monster(glyph)) continue;
        // Specials are numbered in cell order, and the number doubles as the food's bit in the
        // eaten set.
        maps.special[i] = static_cast<std::int16_t>(maps.specials++);
        if (glyph == ':') maps.foods.push_back(Food{i, maps.special[i], {}, 0});
    }

    maps.walk = walking_costs(glyphs, free);
    // Food refills to full, so a food from which the stairs (or another such
    // food) can be reached on a full stomach is as good as the stairs.
    maps.need = maps.walk;
    // Repeats until no food is added. Each round marks as free the foods from which a free cell
    // costs at most ENERGY_FULL, then recomputes the costs.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Food& food : maps.foods) {
            if (!free[food.index] && maps.need[food.index] <= ENERGY_FULL) {
                free[food.index] = true;
                grew = true;
            }
        }
        if (grew) maps.need = walking_costs(glyphs, free);
    }

    for (Food& food : maps.foods) {
        std::vector<bool> only(CELLS, false);
        only[food.index] = true;
        // Cost from each cell to this food alone, with no other free cell.
        food.walk_to = walking_costs(glyphs, only);
        // Taken from `walk`, so this counts only the stairs and ignores other foods.
        food.walk_to_stairs = maps.walk[food.index];
    }
    return maps;
}

int energy_at_stairs(const FloorMaps& maps, std::size_t index, int energy,
                     const std::uint64_t* eaten) {
    // With the stairs out of reach, best starts at -UNREACHABLE. Otherwise, energy 10 and a walk
    // of 4 leave 6.
    int best = maps.walk[index] == UNREACHABLE ? -UNREACHABLE : energy - maps.walk[index];
    for (const Food& food : maps.foods) {
        const auto bit = static_cast<unsigned>(food.special);
        // The eaten bits are 64 per word, indexed by the special number. A null `eaten` means no
        // food has been eaten.
        if (eaten != nullptr && ((eaten[bit / 64] >> (bit % 64)) & 1u) != 0) continue;
        // A food counts only if it can be reached within `energy` and the stairs can be reached
        // from it.
        if (food.walk_to[index] > energy || food.walk_to_stairs == UNREACHABLE) continue;
        // Eating refills to ENERGY_FULL, so what remains is full energy minus the walk from the
        // food to the stairs.
        best = std::max(best, ENERGY_FULL - food.walk_to_stairs);
    }
    return best;
}

}  // namespace delve::lab::solve
