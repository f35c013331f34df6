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
    bool best = false;            // a search for score: no win scores more (nothing was cut)
};

// Searches from `start`, a game at the start of a turn (its map as the
// screen shows it, the player's cell included). `start.io` is not used.
Result solve(const GameState& start, const Limits& limits);

// What a search looks for: any win, or the win with the best score (par).
enum class Objective : std::uint8_t { Win, Score };

// The limits of a search for score, unless told otherwise: states alone
// (the clock's limit is the longest there is), and a narrower beam than a
// search for a win keeps, so that more floors are searched for the same
// states.
inline constexpr long long SCORE_STATES = 6'000'000;
inline constexpr long long SCORE_BEAM = 50;
Limits score_limits();

// Searches from `start`, as solve does, for the win with the highest score:
// `keys` and `score` are par, the best win found. Every floor is searched
// whole, its beam ranking states by their score first; the descents go
// through a beam over floors, widened pass by pass (ScoreSearch in
// solver.cpp). It leaves out without losing a better score what solve
// does: a state covered by another of the same turn that agrees on all but
// life and energy, score included, since more life or energy never lowers
// what the rest of a game can score. No state is dropped for less score.
// `best` says that the last pass cut nothing: par is the best there is.
Result best_score(const GameState& start, const Limits& limits);

// The game of `seed` searched for `objective`, limited by `max_states`
// alone (never by the clock), with the default beam: for bindings and
// tables that must give the same answer on any machine.
Result solve_seed(std::uint32_t seed, Objective objective, long long max_states);

}  // namespace delve::solver
