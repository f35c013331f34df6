// One game for an agent: reset to a seed, then one action a step, until a
// victory or a death ends it (terminated) or max_steps go by (truncated).
// It shows what the screen shows, tells the rest apart, and keeps the keys
// it was sent, so that the game so far can be written as a recording.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "env/batch.h"

namespace delve::env {

class Env {
  public:
    explicit Env(const StepRules& rules);

    // Starts the game of `seed` and shows its first screen.
    void reset(std::uint32_t seed);

    // Plays one action, 0 to 8. Throws std::invalid_argument for another
    // value, and std::logic_error before the first reset or after the end;
    // the game is left as it was.
    void step(long long action);

    // What the game shows and tells, as a batch of one.
    const Batch& batch() const { return *batch_; }

    const StepRules& rules() const { return rules_; }
    bool started() const { return started_; }
    bool ended() const { return started_ && batch_->ended(0); }

    // The game so far in delve-lab's recording format: every key sent, with
    // the check value of each turn. A game that has terminated is finished
    // (its keys end at the ending, as a game whose input ends there: status
    // 0); any other is left open, as an interrupted game.
    std::string recording() const;

  private:
    std::unique_ptr<Batch> batch_;
    StepRules rules_;
    std::string keys_;  // '1' to '9', one per step
    bool started_ = false;
};

}  // namespace delve::env
