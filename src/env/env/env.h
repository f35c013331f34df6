// One game for an agent: reset to a seed, then one action a step, until a
// victory or a death ends it (terminated) or max_steps go by (truncated).
// It shows what the screen shows, tells the rest apart, and keeps the keys
// it was sent, so that the game so far can be written as a recording, or
// made again from its seed and keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "env/batch.h"
#include "env/recorder.h"

namespace delve::env {

class Env {
  public:
    explicit Env(const StepRules& rules);

    // Starts the game of `seed` and shows its first screen.
    void reset(std::uint32_t seed);

    // Plays one action, 0 to 8. Throws std::invalid_argument for another
    // value, and std::logic_error before the first reset or after the end;
    // the game is left as it was. When the step ends the game and a recorder
    // is set, the game is counted, and written if its turn has come: a
    // RecordingError then comes after the step has been taken.
    void step(long long action);

    // Plays the game of `seed` with `keys` ('1' to '9', one per step) from
    // its start, as a copy of a game so far. std::invalid_argument when a
    // key is not an action's or the game ends before the last key.
    void restore(std::uint32_t seed, std::string_view keys);

    // What the game shows and tells, as a batch of one.
    const Batch& batch() const { return *batch_; }

    const StepRules& rules() const { return rules_; }
    bool started() const { return started_; }
    bool ended() const { return started_ && batch_->ended(0); }

    // The game so far in delve-lab's recording format (recording_of).
    std::string recording() const;

    // Writes every `every`th game to finish to `dir` (GameRecorder).
    void record(std::size_t every, std::string dir, std::uint64_t finished = 0);
    const GameRecorder* recorder() const { return recorder_ ? &*recorder_ : nullptr; }

    // After close, every call but close throws std::logic_error.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

  private:
    void check_open() const;

    std::unique_ptr<Batch> batch_;
    StepRules rules_;
    bool started_ = false;
    bool closed_ = false;
    std::optional<GameRecorder> recorder_;
};

// Plays `keys` on game `i` of `batch`, started afresh from `seed`; false when
// a key is not an action's or the game ends before the last key.
bool replay_keys(Batch& batch, std::size_t i, std::uint32_t seed, std::string_view keys,
                 const StepRules& rules);

}  // namespace delve::env
