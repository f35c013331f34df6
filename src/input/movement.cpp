/*
 * Reads keys until taken_move accepts one, then stores the new position itself; the end of input
 * ends the game.
 */
#include "input/movement.h"

#include "game/io.h"

namespace delve {

void read_move(GameState& g) {
    for (;;) {
        const int key = next_key(g);
        if (key == KEY_END) end_game(g, STATUS_INPUT_ENDED);
        const std::optional<Position> to = taken_move(g, key);
        if (!to) continue;
        g.player_x = to->x;
        g.player_y = to->y;
        return;
    }
}

}  // namespace delve
