#include "lab/survey/floor_survey.h"

#include <bit>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "grid/paths.h"
#include "lab/survey/row_masks.h"

namespace delve::lab {

bool is_game_floor(int floor) {
    return floor >= 1 && floor < FLOOR_LIMIT && (floor - 1) % FLOOR_STEP == 0;
}

void lay_out_floor(GameState& g, std::uint32_t seed, int floor) {
    g = GameState{};
    seed_dice(g, seed);
    g.floor = floor;
    generate_floor(g);
    cell(g, START_X, START_Y) = FLOOR;  // the first drawing leaves floor under the player
}

namespace {

// The cells a search may enter, each at a cost of one step: any but rock
// (and the rows' terminators), and with `avoid_monsters` no monster either.
grid::Terrain survey_terrain(bool avoid_monsters) {
    grid::Terrain terrain;
    for (int c = 1; c < 256; ++c) {
        const auto glyph = static_cast<char>(c);
        const bool blocked = glyph == ROCK || (avoid_monsters && is_monster(glyph));
        if (!blocked) terrain.set(glyph, grid::Pass::Through);
    }
    return terrain;
}

// Whether (x, y) lies within the floor's rock border, where the grid's
// searches go: rows 0 and MAP_ROWS - 1 and column 0 are rock on every floor.
bool within_border(int x, int y) {
    return x >= 1 && x < MAP_COLS && y >= 1 && y < MAP_ROWS - 1;
}

bool border_is_rock(const GameState& g) {
    for (int x = 0; x < MAP_COLS; ++x) {
        if (cell(g, x, 0) != ROCK || cell(g, x, MAP_ROWS - 1) != ROCK) return false;
    }
    for (int y = 0; y < MAP_ROWS; ++y) {
        if (cell(g, 0, y) != ROCK) return false;
    }
    return true;
}

// The grid's search from the start to the goal, stopped once the goal's
// distance is known. Both ends within the border.
int search(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters) {
    static const grid::Terrain through_monsters = survey_terrain(false);
    static const grid::Terrain around_monsters = survey_terrain(true);
    thread_local grid::PathMap map;  // its buffers serve every search of the thread
    const int start = grid::cell_index(x0, y0);
    const int goal = grid::cell_index(x1, y1);
    int steps = NO_PATH;
    const auto found = [&](int cell_at, int cost) {
        if (cell_at != goal) return true;
        steps = cost;
        return false;
    };
    // Only the distance is asked for: no parents.
    map.cheapest_small_visit<false, decltype(found), false>(
        g.map, std::span<const int>(&start, 1), avoid_monsters ? around_monsters : through_monsters,
        found);
    return steps;
}

}  // namespace

int shortest_path(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters) {
    if (!within_border(x0, y0) || !within_border(x1, y1)) return NO_PATH;
    if (!border_is_rock(g)) {
        throw std::invalid_argument("shortest_path: the floor's border is not rock");
    }
    return search(g, x0, y0, x1, y1, avoid_monsters);
}

// Calls visit(x, y) for every cell set in `mask`, row by row.
template <typename Visit>
void for_each_cell(const GridMask& mask, Visit visit) {
    for (int y = 0; y < MAP_ROWS; ++y) {
        const RowMask& r = mask[static_cast<std::size_t>(y)];
        const std::uint64_t words[2] = {r.low, r.high};
        for (int w = 0; w < 2; ++w) {
            for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                visit(64 * w + std::countr_zero(bits), y);
            }
        }
    }
}

FloorSurvey survey_floor(const GameState& g) {
    FloorSurvey survey;
    const MapMasks m = map_masks(g);
    GridMask others{};  // neither rock, monster, floor nor corridor: items, stairs
    for (std::size_t y = 0; y < others.size(); ++y) {
        others[y] = m.open[y].without(m.monsters[y]).without(m.floor[y]).without(m.corridor[y]);
        survey.room_cells += std::popcount(m.floor[y].low) + std::popcount(m.floor[y].high);
    }
    for_each_cell(m.monsters, [&](int x, int y) {
        ++survey.monsters[static_cast<std::size_t>(cell(g, x, y) - MONSTER_FIRST)];
        ++survey.monster_total;
        ++survey.room_cells;
    });
    for_each_cell(others, [&](int x, int y) {
        const char glyph = cell(g, x, y);
        for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
            if (glyph != ITEM_GLYPHS[kind]) continue;
            ++survey.items[kind];
            ++survey.item_total;
            ++survey.room_cells;
        }
    });
    // The generator leaves its cursor where the stairs go: one cell down and
    // to the right of it.
    survey.stairs_x = g.dig_x + 1;
    survey.stairs_y = g.dig_y + 1;
    survey.stairs_next_to_start =
        std::abs(survey.stairs_x - START_X) <= 1 && std::abs(survey.stairs_y - START_Y) <= 1;
    if (within_border(survey.stairs_x, survey.stairs_y)) {
        survey.path = search(g, START_X, START_Y, survey.stairs_x, survey.stairs_y, false);
        // With no monster on the floor the way around them is the same way.
        survey.safe_path = survey.monster_total == 0 ? survey.path
                                                     : search(g, START_X, START_Y, survey.stairs_x,
                                                              survey.stairs_y, true);
    }
    return survey;
}

}  // namespace delve::lab
