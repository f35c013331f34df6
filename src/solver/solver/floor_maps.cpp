#include "solver/floor_maps.h"

#include <algorithm>
#include <string_view>

namespace delve::solver {

namespace {

// The walk the bounds count: every step onto a cell that is neither rock
// nor the stairs costs 1 (fights cost nothing), and the step onto a goal
// (the stairs, or food that refills) costs nothing and ends the walk.
grid::Terrain walking_terrain() {
    grid::Terrain t;
    for (int glyph = 1; glyph < 256; ++glyph) {  // 0 ends a row
        const auto g = static_cast<char>(glyph);
        if (g != ROCK && g != STAIRS) t.set(g, grid::Pass::Through);
    }
    return t;
}

// Energy spent from each cell until a step onto one of the `goals`.
std::vector<int> walking_costs(grid::Rows rows, const std::vector<int>& goals,
                               grid::PathMap& search) {
    static const grid::Terrain terrain = walking_terrain();
    search.costs_toward(rows, goals, terrain, grid::GoalStep::Free);
    return search.dist;
}

}  // namespace

FloorMaps floor_maps(const GameState& g) {
    // The floor as laid out: the player's cell as floor.
    char rows[MAP_ROWS][ROW_STRIDE];
    std::copy(&g.map[0][0], &g.map[0][0] + grid::GRID_CELLS, &rows[0][0]);
    if (g.player_x >= 0 && g.player_x < MAP_COLS && g.player_y >= 0 && g.player_y < MAP_ROWS) {
        rows[g.player_y][g.player_x] = FLOOR;
    }
    const char* glyphs = grid::flat(rows);

    FloorMaps maps;
    maps.special.assign(grid::GRID_CELLS, -1);
    std::vector<int> stairs;
    for (int i = 0; i < grid::GRID_CELLS; ++i) {
        const char glyph = glyphs[i];
        if (glyph == STAIRS) stairs.push_back(i);
        const bool item =
            glyph != 0 && std::string_view(ITEM_GLYPHS).find(glyph) != std::string_view::npos;
        if (!item && !is_monster(glyph)) continue;
        const auto at = static_cast<std::size_t>(i);
        maps.special[at] = static_cast<std::int16_t>(maps.specials++);
        if (glyph == ':') maps.foods.push_back(Food{at, maps.special[at], {}, 0});
    }

    grid::PathMap search;
    maps.walk = walking_costs(rows, stairs, search);
    // Food refills to full, so a food from which the stairs (or another such
    // food) can be reached on a full stomach is as good as the stairs.
    std::vector<int> goals = stairs;
    maps.need = maps.walk;
    for (bool grew = true; grew;) {
        grew = false;
        for (const Food& food : maps.foods) {
            const auto at = static_cast<int>(food.index);
            if (std::find(goals.begin(), goals.end(), at) == goals.end() &&
                maps.need[food.index] <= ENERGY_FULL) {
                goals.push_back(at);
                grew = true;
            }
        }
        if (grew) maps.need = walking_costs(rows, goals, search);
    }

    for (Food& food : maps.foods) {
        food.walk_to = walking_costs(rows, {static_cast<int>(food.index)}, search);
        food.walk_to_stairs = maps.walk[food.index];
    }
    return maps;
}

int energy_at_stairs(const FloorMaps& maps, std::size_t index, int energy,
                     const std::uint64_t* eaten) {
    int best = maps.walk[index] == grid::UNREACHED ? -grid::UNREACHED : energy - maps.walk[index];
    for (const Food& food : maps.foods) {
        const auto bit = static_cast<unsigned>(food.special);
        if (eaten != nullptr && ((eaten[bit / 64] >> (bit % 64)) & 1u) != 0) continue;
        if (food.walk_to[index] > energy || food.walk_to_stairs == grid::UNREACHED) continue;
        best = std::max(best, ENERGY_FULL - food.walk_to_stairs);
    }
    return best;
}

}  // namespace delve::solver
