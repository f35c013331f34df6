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

// Appends the status line: floor, life and the energy gauge.
void render_status(GameState& g);

// The death ending: "you died", one key, then the end with status 0.
[[noreturn]] void die(GameState& g);

}  // namespace delve
