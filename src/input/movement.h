// Turns key presses into the player's moves, laid out as on a numeric keypad.
#pragma once

#include "game/game_state.h"

namespace delve {

struct Step {
    int dx;
    int dy;
};

// Whether the key is one of the nine move keys '1' to '9'.
inline bool is_move_key(int key) {
    return key >= '1' && key <= '9';
}

// The step of a move key: '1' is down-left, '5' stays, '9' is up-right.
inline Step key_step(int key) {
    const int n = key - '1';
    return Step{n % 3 - 1, 1 - n / 3};
}

// Reads keys until one moves the player to a cell that is not rock, and
// moves the player there. Other keys, and moves into rock, are ignored.
// When input ends, the game ends with STATUS_INPUT_ENDED.
void read_move(GameState& g);

}  // namespace delve
