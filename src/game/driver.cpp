#include "game/driver.h"

#include <cstring>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "game/io.h"
#include "input/movement.h"
#include "rules/turn.h"

namespace delve {

void render_status(GameState& g) {
    put_int(g, g.floor);
    put_bytes(g, "F L", 3);
    put_int(g, g.life);
    put_bytes(g, " E", 2);
    // One star per full ten of energy, then '+' for more than five left over.
    int t = g.energy;
    while (t > 9) {
        put_bytes(g, "*", 1);
        t -= 10;
    }
    put_line(g, t > 5 ? "+" : "-");
}

void render_screen(GameState& g) {
    char& here = cell(g, g.player_x, g.player_y);
    here = PLAYER;
    if (has_output(g)) {
        // Each row is 78 glyphs and its terminator; the terminator's place
        // takes the line end.
        char* out = reserve_output(g, std::size_t{MAP_ROWS} * ROW_STRIDE);
        for (const auto& row : g.map) {
            std::memcpy(out, row, MAP_COLS);
            out[MAP_COLS] = '\n';
            out += ROW_STRIDE;
        }
        render_status(g);
    }
    here = FLOOR;
}

void die(GameState& g) {
    put_line(g, "you died");
    next_key(g);  // any key, or none at all, closes the ending
    end_game(g, 0);
}

int play_game(GameState& g, std::uint32_t seed) {
    seed_dice(g, seed);
    while (g.floor < FLOOR_LIMIT) {
        generate_floor(g);
        TurnOutcome outcome = TurnOutcome::Continue;
        do {
            render_screen(g);
            read_move(g);
            outcome = resolve_turn(g);
            if (g.io->turn_done != nullptr) g.io->turn_done(g.io->context, g);
        } while (outcome == TurnOutcome::Continue);
        g.floor += FLOOR_STEP;
    }
    put_bytes(g, "your score:", 11);
    put_int(g, g.score);
    const int key = next_key(g);
    return key == KEY_END ? 0 : key;
}

}  // namespace delve
