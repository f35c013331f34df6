/*
 * Keeps one game in a batch of one: reset starts it from a seed, step checks the action, plays it
 * and logs its key, and recording builds a recording from the seed and those keys.
 */
#include "env/env.h"

#include <stdexcept>

#include "env/messages.h"
#include "recording/format.h"
#include "recording/replay.h"

namespace delve::env {

Env::Env(const StepRules& rules) : batch_(std::make_unique<Batch>(1)), rules_(rules) {}

void Env::reset(std::uint32_t seed) {
    start_game(*batch_, 0, seed);
    keys_.clear();
    started_ = true;
}

void Env::step(long long action) {
    // The range is checked before the state, so an out-of-range action throws invalid_argument
    // even before the first reset.
    const int checked = static_cast<int>(check_range(ACTION_RULE, action));
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);
    if (batch_->ended(0)) throw std::logic_error(GAME_OVER_MESSAGE);
    step_game(*batch_, 0, checked, rules_);
    // The key is logged only after the step returns, so keys_ holds exactly the steps played.
    keys_.push_back(static_cast<char>(key_of_action(checked)));
}

std::string Env::recording() const {
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);
    Recording recording;
    std::string error;
    if (!record_game(batch_->seed[0], keys_, recording, error)) {
        throw std::logic_error(error);  // the keys are the game's own: never
    }
    // Only a terminated game keeps the ending record_game found; a truncated or ongoing game is
    // written as unfinished.
    if (batch_->terminated[0] == 0) {
        // The game goes on, or was cut short: no ending to record.
        recording.finished = false;
        recording.status = 0;
    }
    return format_recording(recording);
}

}  // namespace delve::env
