// What the environments say when they are given something they cannot use,
// in the words delve-lab uses for the same values. Each is thrown as the
// exception the Python module turns into the matching Python error:
// std::invalid_argument (ValueError) for a bad value, std::logic_error
// (RuntimeError) for a call out of order.
#pragma once

#include <string>
#include <string_view>

#include "base/number_rule.h"
#include "env/batch.h"

namespace delve::env {

// The values the environments take beyond those delve-lab takes too (its
// seeds, threads and the solver's limits: base/number_rule.h and
// solver/solver.h).
constexpr NumberRule ACTION_RULE{0, ACTIONS - 1, "an action"};
constexpr NumberRule MAX_STEPS_RULE{1, 0x7FFFFFFFLL, "a number of steps"};
constexpr NumberRule GAMES_RULE{1, 1LL << 20, "a number of games"};  // about 4 GB of games
constexpr NumberRule RECORD_EVERY_RULE{1, 0x7FFFFFFFLL, "a number of games"};

// `value` when it lies within the rule's range; else std::invalid_argument in
// delve-lab's words (number_rule_message).
long long check_range(const NumberRule& rule, long long value);

// The reward of that name ("win", "score"); std::invalid_argument naming the
// rewards when there is none.
Reward reward_named(std::string_view name);

// For a game that has ended, or has not started.
constexpr const char* GAME_OVER_MESSAGE = "the game has ended: call reset() to play another";
constexpr const char* NOT_STARTED_MESSAGE = "no game yet: call reset() first";
// For any call after close().
constexpr const char* CLOSED_MESSAGE = "this environment is closed";
// For a copy whose keys are not a game's.
constexpr const char* RESTORE_MESSAGE =
    "the state is not a game's: its keys are not actions, or go on past the game's end";

}  // namespace delve::env
