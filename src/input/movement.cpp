#include "input/movement.h"

#include "game/io.h"

namespace delve {

void read_move(GameState& g) {
    for (;;) {
        const int key = next_key(g);
        if (key == KEY_END) end_game(g, STATUS_INPUT_ENDED);
        if (!is_move_key(key)) continue;
        const Step step = key_step(key);
        const int x = g.player_x + step.dx;
        const int y = g.player_y + step.dy;
        if (cell(g, x, y) == ROCK) continue;
        g.player_x = x;
        g.player_y = y;
        return;
    }
}

}  // namespace delve
