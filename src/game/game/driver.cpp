#include "game/driver.h"

#include <cstring>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "game/io.h"
#include "game/texts.h"
#include "input/movement.h"
#include "rules/turn.h"

namespace delve {

void render_status(GameState& g) {
    // In one write: the line is written on every turn.
    format_status(status_line(g),
                  [&g](const char* data, std::size_t size) { put_bytes(g, data, size); });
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
    put_line(g, DEATH_LINE);
    closing_key(g);  // any key, or none at all, closes the ending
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
            ++g.io->turns;
            outcome = resolve_turn(g);
            report_turn(g);
        } while (outcome == TurnOutcome::Continue);
        g.floor += FLOOR_STEP;
    }
    put_bytes(g, SCORE_TEXT.data(), SCORE_TEXT.size());
    put_int(g, g.score);
    const int key = closing_key(g);
    return key == KEY_END ? 0 : key;
}

}  // namespace delve
