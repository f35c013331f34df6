/*
 * Reads keys until move_player takes one, and ends the game with STATUS_INPUT_ENDED when input
 * runs out.
 */
#include "input/movement.h"

#include "game/io.h"

namespace delve {

void read_move(GameState& g) {
    for (;;) {
        const int key = next_key(g);
        if (key == KEY_END) end_game(g, STATUS_INPUT_ENDED);
        if (move_player(g, key)) return;
    }
}

}  // namespace delve
