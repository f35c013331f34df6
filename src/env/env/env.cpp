/*
 * Wraps a one-game Batch as a single environment. reset starts a game, and step checks the action
 * and the game's state before playing it. restore rebuilds a game by replaying its keys, and
 * record attaches a GameRecorder that step notifies at a game's end. Each of these, recording
 * included, except record, throws once the environment is closed.
 */
#include "env/env.h"

#include <stdexcept>

#include "env/messages.h"

namespace delve::env {

Env::Env(const StepRules& rules) : batch_(std::make_unique<Batch>(1)), rules_(rules) {}

void Env::check_open() const {
    if (closed_) throw std::logic_error(CLOSED_MESSAGE);
}

void Env::reset(std::uint32_t seed) {
    check_open();
    start_game(*batch_, 0, seed);
    started_ = true;
}

void Env::step(long long action) {
    check_open();
    // The action's range is checked before the game's state, so an invalid action is reported even
    // before a game has started.
    const int checked = static_cast<int>(check_range(ACTION_RULE, action));
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);
    if (batch_->ended(0)) throw std::logic_error(GAME_OVER_MESSAGE);
    step_game(*batch_, 0, checked, rules_);
    // The recorder hears of a game only on the step that ends it.
    if (recorder_ && batch_->ended(0)) recorder_->finished(*batch_, 0);
}

bool replay_keys(Batch& batch, std::size_t i, std::uint32_t seed, std::string_view keys,
                 const StepRules& rules) {
    start_game(batch, i, seed);
    for (const char key : keys) {
        // Key '1' gives action 0, and '9' gives 8.
        const int action = key - key_of_action(0);
        // Fails on a key that is no action, or on any key after the game has ended.
        if (!is_action(action) || batch.ended(i)) return false;
        step_game(batch, i, action, rules);
    }
    return true;
}

void Env::restore(std::uint32_t seed, std::string_view keys) {
    check_open();
    started_ = true;
    if (!replay_keys(*batch_, 0, seed, keys, rules_)) {
        // On failure the game restarts from its seed, so it stays at a valid first screen when the
        // exception is thrown.
        start_game(*batch_, 0, seed);
        throw std::invalid_argument(RESTORE_MESSAGE);
    }
}

std::string Env::recording() const {
    check_open();
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);
    return recording_of(*batch_, 0);
}

void Env::record(std::size_t every, std::string dir, std::uint64_t finished) {
    GameRecorder made(every, std::move(dir), finished);  // a refusal keeps the one before
    recorder_.emplace(std::move(made));
}

}  // namespace delve::env
