// What a freshly generated floor holds: its monsters, items, rooms, stairs
// and the shortest ways from the start to the stairs.
#pragma once

#include <array>
#include <cstdint>

#include "game/game_state.h"

namespace delve::lab {

constexpr int NO_PATH = -1;
constexpr int LETTER_COUNT = MONSTER_LAST - MONSTER_FIRST + 1;
constexpr int ITEM_KINDS = 4;  // the glyphs of ITEM_GLYPHS, in that order
// The item kinds' names in comma-separated tables, in that order too.
inline constexpr const char* ITEM_NAMES[ITEM_KINDS] = {"bang", "paren", "amp", "colon"};

// Whether `floor` is one of the game's floors: 1, 4, 7, ... 25.
bool is_game_floor(int floor);

// Lays out floor number `floor` from dice freshly seeded with `seed`, and
// leaves the map as the floor's first screen shows it, without the player:
// the start cell is floor, whatever the generator put there. For floor 1
// this is the first floor of the game with that seed.
void lay_out_floor(GameState& g, std::uint32_t seed, int floor);

// The number of eight-way steps on the shortest path from (x0, y0) to
// (x1, y1) through cells that are not rock, and with `avoid_monsters` not
// monsters either, searched by the grid library (grid/paths.h); NO_PATH when
// there is none, or an end is off the grid or on its border. The start cell
// itself is never tested. The floor's border is rock, as on every floor the
// game lays out (grid/grid.h): std::invalid_argument when it is not.
int shortest_path(const GameState& g, int x0, int y0, int x1, int y1, bool avoid_monsters);

struct FloorSurvey {
    std::array<int, LETTER_COUNT> monsters{};  // by letter, 'A' first
    int monster_total = 0;
    std::array<int, ITEM_KINDS> items{};  // by kind, in the order of ITEM_GLYPHS
    int item_total = 0;
    int room_cells = 0;  // cells of floor, monsters and items
    int stairs_x = 0;
    int stairs_y = 0;
    int path = NO_PATH;       // start to stairs through any passable cell
    int safe_path = NO_PATH;  // start to stairs around every monster
    bool stairs_next_to_start = false;
};

// Surveys a floor laid out by lay_out_floor.
FloorSurvey survey_floor(const GameState& g);

}  // namespace delve::lab
