// A game played one key at a time, for callers that choose every key from
// the state itself: the solver's search, the tests of the bots, bindings to
// other languages. Each key is played by the game's own code, as the driver
// (game/driver.h) plays it; only the loop around the turns is the caller's.
// Whole games, whoever plays them, go through run_game (game/runner.h).
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "game/io.h"

namespace delve {

// A game's I/O with no keys and no output: an ending throws GameOver at
// once, without waiting for a key. Point a record's `io` at `io` to play it
// with play_key.
struct SilentIo {
    SilentIo();
    GameIo io;
};

// The game of `seed` at its first screen, as play_game lays it out. Its
// `io` is null: set it before playing a key.
GameState seed_start(std::uint32_t seed);

enum class TurnResult : std::uint8_t {
    Refused,    // not a move key, or a step into rock: no turn passes
    Played,     // the turn is over and the game goes on, on this floor
    Descended,  // onto the next floor, laid out
    Won,        // the stairs out of the last floor
    Died,       // starved, or lost a fight
};

// Plays one key on `g` as the driver does: the screen leaves the player's
// cell as floor, the move is read, the turn resolved; on the stairs the next
// floor is laid out. `g.io` must hold a GameIo whose keys have ended (such as
// SilentIo's), so that a death comes back as Died. Nothing is drawn, and
// the observer is not told of the turn. After Won or Died, `g` holds the
// final state; a further key is the caller's fault.
TurnResult play_key(GameState& g, int key);

}  // namespace delve
