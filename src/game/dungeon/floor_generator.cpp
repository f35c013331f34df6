#include "dungeon/floor_generator.h"

#include "game/dice.h"

namespace delve {

namespace {

// A fresh glyph for one room cell: mostly floor, else a monster or an item.
char roll_room_cell(GameState& g) {
    if (roll(g, 8) != 0) return FLOOR;
    if (roll(g, 3) != 0) return static_cast<char>(MONSTER_FIRST + roll(g, g.floor + 1));
    return ITEM_GLYPHS[roll(g, 4)];
}

void carve_room(GameState& g, int half_size) {
    for (int y = g.dig_y - half_size; y < g.dig_y + half_size; ++y) {
        for (int x = g.dig_x - 4 * half_size; x < g.dig_x + 4 * half_size; ++x) {
            cell(g, x, y) = roll_room_cell(g);
        }
    }
}

// Digs `length` cells beyond the cursor, one step of (dx, dy) at a time,
// turning only rock into corridor, and leaves the cursor on the last one.
void dig_corridor(GameState& g, int dx, int dy, int length) {
    for (int k = 1; k <= length; ++k) {
        char& c = cell(g, g.dig_x + k * dx, g.dig_y + k * dy);
        if (c == ROCK) c = CORRIDOR;
    }
    g.dig_x += length * dx;
    g.dig_y += length * dy;
}

// A lane step is refused when it would reach a multiple of four.
bool lane_open(int lane) {
    return (lane & 3) != 0;
}

}  // namespace

void generate_floor(GameState& g) {
    for (auto& row : g.map) {
        for (int x = 0; x < MAP_COLS; ++x) row[x] = ROCK;
    }
    g.dig_x = g.player_x = START_X;
    g.dig_y = g.player_y = START_Y;
    g.lane_x = g.lane_y = 1;

    for (int pass = 0; pass < ROOM_PASSES; ++pass) {
        const int half_size = roll(g, 4);
        carve_room(g, half_size);
        const int s = 2 * roll(g, 2) - 1;
        if (roll(g, 2) == 0) continue;
        if (lane_open(g.lane_y + s)) {
            g.lane_y += s;
            dig_corridor(g, 0, s, LANE_STEP_Y);
        } else if (lane_open(g.lane_x + s)) {
            g.lane_x += s;
            dig_corridor(g, s, 0, LANE_STEP_X);
        }
    }
    cell(g, g.dig_x + 1, g.dig_y + 1) = STAIRS;
}

}  // namespace delve
