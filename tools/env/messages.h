// What the environments say when they are given something they cannot use,
// in the words delve-lab uses for the same values. Each is thrown as the
// exception the Python module turns into the matching Python error:
// std::invalid_argument (ValueError) for a bad value, std::logic_error
// (RuntimeError) for a call out of order.
#pragma once

#include <string>
#include <string_view>

#include "env/batch.h"

namespace delve::env {

// The whole numbers a value may take, and what to call it.
struct Range {
    const char* what;  // "a seed"
    long long low;
    long long high;
    const char* give = nullptr;  // when not "a whole number from LOW to HIGH"
};

constexpr Range SEED_RANGE{"a seed", 0, 0xFFFFFFFFLL};
constexpr Range ACTION_RANGE{"an action", 0, ACTIONS - 1};
constexpr Range MAX_STEPS_RANGE{"a number of steps", 1, 0x7FFFFFFFLL};
constexpr Range THREADS_RANGE{"a number of threads", 1, 256};    // as delve-lab's --jobs
constexpr Range GAMES_RANGE{"a number of games", 1, 1LL << 20};  // about 4 GB of games
// The solver's limits, as delve-lab solve takes them.
constexpr Range STATES_RANGE{"a number of states", 1, 1LL << 40};
constexpr Range SECONDS_RANGE{"a number of seconds", 1, 604800,
                              "a whole number of seconds from 1 to 604800"};
constexpr Range BEAM_RANGE{"a beam width", 0, 100000000};

// "'TEXT' is not WHAT: give a whole number from LOW to HIGH" (or what the
// range says to give), as delve-lab words a number it cannot take.
std::string out_of_range_message(const Range& range, std::string_view text);

// `value` when it lies in the range; else std::invalid_argument.
long long check_range(const Range& range, long long value);

// The reward of that name ("win", "score"); std::invalid_argument naming the
// rewards when there is none.
Reward reward_named(std::string_view name);

// For a game that has ended, or has not started.
constexpr const char* GAME_OVER_MESSAGE = "the game has ended: call reset() to play another";
constexpr const char* NOT_STARTED_MESSAGE = "no game yet: call reset() first";

}  // namespace delve::env
