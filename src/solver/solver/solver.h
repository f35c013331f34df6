// The solver: searches the game itself, dice and all, for keys that win.
//
// Every turn it tries is played by the game's own code (resolve_turn,
// fight, generate_floor), exactly as the driver plays it (play_key, in
// game/turn_by_turn.h); the solver only chooses which turns to try. Floor by floor it searches the
// turns breadth-first, one turn count at a time, and it goes down the most promising descents
// first, coming back up to the next one when a floor below has no way out.
//
// What it leaves out without losing a win:
// - a state when another one of the same turn differs from it only by as
//   much or less life and energy (same cell, dice, items and monsters left,
//   maximum life, guards, score and level): the rules never reward less
//   life or energy, so whatever the lesser state can do, the other can;
// - a state whose energy is below the least that could reach the stairs
//   from its cell (floor_maps.h), and a descent onto a floor it could
//   never leave that way.
// What it may leave out and so lose a win: the states past the beam (the
// `beam` states of each turn that rank highest are kept, ranked by a
// weighted sum: 8 times the energy they could reach the stairs with, plus
// twice their life up to 60, their maximum life and twice their guards'
// ranges), and whatever lies past the limits. A search
// that ends without a win proves that none exists only when neither of
// them cut anything.
#pragma once

#include <cstdint>
#include <string>

#include "base/number_rule.h"
#include "game/game_state.h"
#include "game/turn_by_turn.h"

namespace delve::solver {

struct Limits {
    long long max_states = 3'000'000;  // states expanded, over the whole search
    double max_seconds = 30;
    long long beam = 400;  // states kept per turn of a floor; 0 keeps them all
};

// The values each limit may take, wherever it is given.
inline constexpr NumberRule STATES_RULE{1, 1LL << 40, "a number of states"};
inline constexpr NumberRule SECONDS_RULE{1, 604800, "a number of seconds",
                                         "a whole number of seconds from 1 to 604800"};
inline constexpr NumberRule BEAM_RULE{0, 100000000, "a beam width"};

enum class Verdict : std::uint8_t {
    Won,    // `keys` win from the start
    NoWin,  // every state was searched or left out without losing a win
    Open,   // neither: a limit stopped the search, or the beam left states out
};

struct Result {
    Verdict verdict = Verdict::Open;
    std::string keys;        // the winning keys, one per turn
    int turns = 0;           // of the win
    int score = 0;           // of the win
    long long states = 0;    // states expanded
    long long descents = 0;  // next floors laid out and tried
    double seconds = 0;
    bool beam_cut = false;        // the beam left states out somewhere
    const char* limit = nullptr;  // "max-states" or "max-seconds" when one stopped the search
    int deepest_floor = 0;        // the deepest floor searched
};

// Searches from `start`, a game at the start of a turn (its map as the
// screen shows it, the player's cell included). `start.io` is not used.
Result solve(const GameState& start, const Limits& limits);

}  // namespace delve::solver
