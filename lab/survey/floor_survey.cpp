#include "lab/survey/floor_survey.h"

#include <bit>
#include <cstdlib>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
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

// The cells a search may enter: not rock, and with `avoid_monsters` not a
// monster either.
GridMask open_cells(const MapMasks& m, bool avoid_monsters) {
    if (!avoid_monsters) return m.open;
    GridMask open{};
    for (std::size_t y = 0; y < open.size(); ++y) open[y] = m.open[y].without(m.monsters[y]);
    return open;
}

bool inside(int x, int y) {
    return x >= 0 && x < MAP_COLS && y >= 0 && y < MAP_ROWS;
}

}  // namespace

int shortest_path(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters) {
    if (!inside(x0, y0) || !inside(x1, y1)) return NO_PATH;
    const int steps = mask_distance(open_cells(map_masks(g), avoid_monsters), x0, y0, x1, y1);
    return steps < 0 ? NO_PATH : steps;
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
    if (inside(survey.stairs_x, survey.stairs_y)) {
        const int path = mask_distance(m.open, START_X, START_Y, survey.stairs_x, survey.stairs_y);
        survey.path = path < 0 ? NO_PATH : path;
        // With no monster on the floor the way around them is the same way.
        const int safe_path = survey.monster_total == 0
                                  ? path
                                  : mask_distance(open_cells(m, true), START_X, START_Y,
                                                  survey.stairs_x, survey.stairs_y);
        survey.safe_path = safe_path < 0 ? NO_PATH : safe_path;
    }
    return survey;
}

}  // namespace delve::lab
