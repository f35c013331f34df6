// The driver: the floor and turn loops, the screen, and the two endings.
#pragma once

#include <cstdint>

#include "game/game_state.h"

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

// What the status line shows, as numbers: render_status prints exactly this,
// and whoever shows the screen another way (the environments for agents, a
// bot's view) reads it here rather than drawing the line again.
struct StatusLine {
    int floor = 0;
    int life = 0;
    EnergyGauge energy;
};
inline StatusLine status_line(const GameState& g) {
    return StatusLine{g.floor, g.life, energy_gauge(g.energy)};
}

// Appends the status line: floor, life and the energy gauge.
void render_status(GameState& g);

// The death ending: "you died", one key, then the end with status 0.
[[noreturn]] void die(GameState& g);

}  // namespace delve
