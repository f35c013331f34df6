// The one record of everything a game knows, and the constants of the design.
#pragma once

#include <cstdint>

namespace delve {

constexpr int MAP_ROWS = 22;
constexpr int MAP_COLS = 78;
constexpr int ROW_STRIDE = 79;  // 78 visible columns and a zero terminator
constexpr int START_X = 13;
constexpr int START_Y = 4;
constexpr int FLOOR_STEP = 3;
constexpr int FLOOR_LIMIT = 26;
constexpr int ENERGY_FULL = 99;
constexpr const char ITEM_GLYPHS[] = "!)&:";

// Glyphs of the map. Every glyph but the monster letters lies below 'A'.
constexpr char ROCK = ' ';
constexpr char FLOOR = '.';
constexpr char CORRIDOR = '#';
constexpr char STAIRS = '%';
constexpr char PLAYER = '@';
constexpr char MONSTER_FIRST = 'A';
constexpr char MONSTER_LAST = 'Z';

// What a turn's resolution tells the driver.
enum class TurnOutcome { Continue, Descend };

struct GameIo;

struct GameState {
    char map[MAP_ROWS][ROW_STRIDE] = {};  // [y][x]; column 78 stays zero

    int floor = 1;        // 1, 4, 7, ... 25
    int life = 9;         // the player dies below 0
    int max_life = 9;     // governs regeneration
    int energy = 99;      // food; the player starves below 0
    int guard_paren = 4;  // range of one damage-reducing roll, raised by ')'
    int guard_amp = 2;    // range of the other, raised by '&'
    int score = 0;
    int level = 0;
    int player_x = START_X;
    int player_y = START_Y;

    // The floor generator's cursor: its cell and its place on the 3x3 lattice.
    int dig_x = START_X;
    int dig_y = START_Y;
    int lane_x = 1;
    int lane_y = 1;

    std::uint32_t rng_state = 0;  // the dice; a game is a function of its seed and keys

    GameIo* io = nullptr;  // where keys come from and output goes; not game state proper
};

inline char& cell(GameState& g, int x, int y) {
    return g.map[y][x];
}
inline char cell(const GameState& g, int x, int y) {
    return g.map[y][x];
}

inline bool is_monster(char glyph) {
    return glyph >= MONSTER_FIRST && glyph <= MONSTER_LAST;
}

}  // namespace delve
