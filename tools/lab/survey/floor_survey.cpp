/*
 * Lays out a generated floor from a seed, then counts its monsters, items and room cells. It also
 * measures breadth-first step counts from the fixed start to the stairs, once allowing monsters on
 * the path and once avoiding them.
 */
#include "lab/survey/floor_survey.h"

#include <cstdlib>

#include "dungeon/floor_generator.h"
#include "game/dice.h"

namespace delve::lab {

bool is_game_floor(int floor) {
    // Accepts floors from 1 up to but not including FLOOR_LIMIT that are a whole number of
    // FLOOR_STEPs past 1: with a step of 3, these are 1, 4, 7 and so on.
    return floor >= 1 && floor < FLOOR_LIMIT && (floor - 1) % FLOOR_STEP == 0;
}

void lay_out_floor(GameState& g, std::uint32_t seed, int floor) {
    // Resets the whole state before seeding, so nothing from an earlier floor remains.
    g = GameState{};
    seed_dice(g, seed);
    g.floor = floor;
    generate_floor(g);
    cell(g, START_X, START_Y) = FLOOR;  // the first drawing leaves floor under the player
}

int shortest_path(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters) {
    // Breadth-first over the grid; every border cell is rock, but the bounds
    // are tested anyway so that any map is safe to search.
    const auto inside = [](int x, int y) {
        return x >= 0 && x < MAP_COLS && y >= 0 && y < MAP_ROWS;
    };
    if (!inside(x0, y0) || !inside(x1, y1)) return NO_PATH;
    std::array<int, MAP_ROWS * MAP_COLS> distance;
    // NO_PATH also marks cells that have not been visited yet.
    distance.fill(NO_PATH);
    std::array<int, MAP_ROWS * MAP_COLS> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    const auto index = [](int x, int y) { return static_cast<std::size_t>(y * MAP_COLS + x); };
    distance[index(x0, y0)] = 0;
    queue[tail++] = y0 * MAP_COLS + x0;
    while (head < tail) {
        const int at = queue[head++];
        const int x = at % MAP_COLS;
        const int y = at / MAP_COLS;
        const int steps = distance[index(x, y)];
        // The target is checked when it is dequeued, and breadth-first order makes that the fewest
        // steps. The start's own glyph is never checked.
        if (x == x1 && y == y1) return steps;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (!inside(nx, ny)) continue;
                // This check also skips dx = dy = 0, since the current cell is already visited.
                if (distance[index(nx, ny)] != NO_PATH) continue;
                const char glyph = cell(g, nx, ny);
                // The target must pass the same test, so rock on the target, or a monster there
                // when avoiding them, gives NO_PATH.
                if (glyph == ROCK || (avoid_monsters && is_monster(glyph))) continue;
                distance[index(nx, ny)] = steps + 1;
                queue[tail++] = ny * MAP_COLS + nx;
            }
        }
    }
    return NO_PATH;
}

FloorSurvey survey_floor(const GameState& g) {
    FloorSurvey survey;
    for (int y = 0; y < MAP_ROWS; ++y) {
        for (int x = 0; x < MAP_COLS; ++x) {
            const char glyph = cell(g, x, y);
            if (is_monster(glyph)) {
                ++survey.monsters[static_cast<std::size_t>(glyph - MONSTER_FIRST)];
                ++survey.monster_total;
                // Monster and item cells count as room cells along with floor.
                ++survey.room_cells;
            } else if (glyph == FLOOR) {
                ++survey.room_cells;
            } else {
                for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
                    if (glyph != ITEM_GLYPHS[kind]) continue;
                    ++survey.items[kind];
                    ++survey.item_total;
                    ++survey.room_cells;
                }
            }
        }
    }
    // The generator leaves its cursor where the stairs go: one cell down and
    // to the right of it.
    survey.stairs_x = g.dig_x + 1;
    survey.stairs_y = g.dig_y + 1;
    survey.stairs_next_to_start =
        std::abs(survey.stairs_x - START_X) <= 1 && std::abs(survey.stairs_y - START_Y) <= 1;
    survey.path = shortest_path(g, START_X, START_Y, survey.stairs_x, survey.stairs_y, false);
    survey.safe_path = shortest_path(g, START_X, START_Y, survey.stairs_x, survey.stairs_y, true);
    return survey;
}

}  // namespace delve::lab
