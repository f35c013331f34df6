// The driver: the floor and turn loops, the screen, and the two endings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/game_state.h"
#include "game/io.h"

namespace delve {

// Seeds the dice once with `seed`, plays every floor and returns the exit
// status of the victory ending: the code of the last key pressed. Death and
// the end of input leave through end_game instead. `g.io` must be set; a
// caller runs a whole game through run_game (game/runner.h).
int play_game(GameState& g, std::uint32_t seed);

// Draws the map with the player on it and the status line, then leaves the
// player's cell as floor.
void render_screen(GameState& g);

// The energy gauge of the status line: one star per full ten of energy, then
// '+' when more than five are left over beyond them, else '-' (a negative
// energy shows no star and '-').
struct EnergyGauge {
    int stars = 0;
    bool plus = false;
};
// Inline: the environments read it at every step of every game.
inline EnergyGauge energy_gauge(int energy) {
    EnergyGauge gauge;
    gauge.stars = energy > 9 ? energy / 10 : 0;
    gauge.plus = energy - 10 * gauge.stars > 5;
    return gauge;
}

// What the status line shows, as numbers: whoever shows the screen another
// way (the environments for agents, a bot's view) reads it here, and
// format_status turns it into the line's text.
struct StatusLine {
    int floor = 0;
    int life = 0;
    EnergyGauge energy;
};
inline StatusLine status_line(const GameState& g) {
    return StatusLine{g.floor, g.life, energy_gauge(g.energy)};
}

// The status line's text, the one place it is spelled: the floor, "F L", the
// life, " E", the gauge's stars and its '+' or '-', and the line end. It goes
// to put(data, size) in one piece; in pieces only for more stars than the
// game ever gives.
template <typename Put>
void format_status(const StatusLine& status, Put&& put) {
    constexpr std::size_t STARS_MAX = 16;  // per piece; the energy never needs more than 9
    char line[2 * INT_TEXT_MAX + 5 + STARS_MAX + 2];
    char* p = format_int(line, status.floor);
    std::memcpy(p, "F L", 3);
    p = format_int(p + 3, status.life);
    std::memcpy(p, " E", 2);
    p += 2;
    const auto stars = static_cast<std::size_t>(status.energy.stars);
    if (stars <= STARS_MAX) {  // always, as the game goes
        std::memset(p, '*', stars);
        p += stars;
    } else {
        const char* const stars_end = p + STARS_MAX;
        for (std::size_t star = 0; star < stars; ++star) {
            if (p == stars_end) {
                put(static_cast<const char*>(line), static_cast<std::size_t>(p - line));
                p = line;
            }
            *p++ = '*';
        }
    }
    *p++ = status.energy.plus ? '+' : '-';
    *p++ = '\n';
    put(static_cast<const char*>(line), static_cast<std::size_t>(p - line));
}

// Appends the status line: floor, life and the energy gauge.
void render_status(GameState& g);

// The death ending: "you died", one key, then the end with status 0.
[[noreturn]] void die(GameState& g);

}  // namespace delve
