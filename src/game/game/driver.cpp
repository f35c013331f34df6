#include "game/driver.h"

#include <cstring>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "game/io.h"
#include "input/movement.h"
#include "rules/turn.h"

namespace delve {

void render_status(GameState& g) {
    const StatusLine status = status_line(g);
    // Built in one piece: the line is written on every turn.
    constexpr std::size_t STARS_MAX = 16;  // per piece; the energy never needs more than 9
    char line[2 * INT_TEXT_MAX + 5 + STARS_MAX + 2];
    char* p = format_int(line, status.floor);
    std::memcpy(p, "F L", 3);
    p = format_int(p + 3, status.life);
    std::memcpy(p, " E", 2);
    p += 2;
    const auto stars = static_cast<std::size_t>(status.energy.stars);
    if (stars <= STARS_MAX) {  // always, as the game goes: in one write
        std::memset(p, '*', stars);
        p += stars;
    } else {  // more energy than the game gives: the line in pieces
        const char* const stars_end = p + STARS_MAX;
        for (std::size_t star = 0; star < stars; ++star) {
            if (p == stars_end) {
                put_bytes(g, line, static_cast<std::size_t>(p - line));
                p = line;
            }
            *p++ = '*';
        }
    }
    *p++ = status.energy.plus ? '+' : '-';
    *p++ = '\n';
    put_bytes(g, line, static_cast<std::size_t>(p - line));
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
            outcome = resolve_turn(g);
            report_turn(g);
        } while (outcome == TurnOutcome::Continue);
        g.floor += FLOOR_STEP;
    }
    put_bytes(g, "your score:", 11);
    put_int(g, g.score);
    const int key = closing_key(g);
    return key == KEY_END ? 0 : key;
}

}  // namespace delve
