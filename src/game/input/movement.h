// Turns key presses into the player's moves, laid out as on a numeric keypad.
#pragma once

#include <optional>

#include "game/game_state.h"

namespace delve {

struct Step {
    int dx;
    int dy;
};

// A cell of the map.
struct Position {
    int x;
    int y;
};

// Whether the key is one of the nine move keys '1' to '9'.
constexpr bool is_move_key(int key) {
    return key >= '1' && key <= '9';
}

// The step of a move key: '1' is down-left, '5' stays, '9' is up-right.
constexpr Step key_step(int key) {
    const int n = key - '1';
    return Step{n % 3 - 1, 1 - n / 3};
}

// The move key of a step, each of dx and dy -1, 0 or 1: key_step's inverse.
constexpr int key_for_step(int dx, int dy) {
    return '1' + (1 - dy) * 3 + (dx + 1);
}

// Where `key` moves the player from its cell, or nothing when the game
// ignores the key: it is no move key, or its step leads into rock. Every
// other step is taken, whatever the cell holds.
inline std::optional<Position> taken_move(const GameState& g, int key) {
    if (!is_move_key(key)) return std::nullopt;
    const Step step = key_step(key);
    const Position to{g.player_x + step.dx, g.player_y + step.dy};
    if (cell(g, to.x, to.y) == ROCK) return std::nullopt;
    return to;
}

// Moves the player as `key` says if the game takes the move (taken_move);
// answers whether it did.
inline bool move_player(GameState& g, int key) {
    const std::optional<Position> to = taken_move(g, key);
    if (!to) return false;
    g.player_x = to->x;
    g.player_y = to->y;
    return true;
}

// Reads keys until one moves the player to a cell that is not rock, and
// moves the player there. Other keys, and moves into rock, are ignored.
// When input ends, the game ends with STATUS_INPUT_ENDED.
void read_move(GameState& g);

}  // namespace delve
