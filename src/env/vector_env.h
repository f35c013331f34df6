// Many games stepped at once on a pool of threads. Game i of the first reset
// takes seed `first_seed + i`; a game that ends is started again on the next
// step with the next seed not yet used, whatever action it was given (the
// step returns its new first screen, reward 0, neither terminated nor
// truncated). Seeds are handed out in the order of the games, before any
// game is stepped, so the results do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/thread_pool.h"
#include "env/batch.h"

namespace delve::env {

class VectorEnv {
  public:
    // `threads`: 0 chooses one per core, but no more than there are chunks
    // of games to share out.
    VectorEnv(std::size_t games, std::uint32_t first_seed, int threads, const StepRules& rules);

    // Starts every game afresh: from `seed`, seed + 1, ..., or without one
    // from the next seeds not yet used.
    void reset(std::optional<std::uint32_t> seed);

    // One action (0 to 8) for every game. Throws std::invalid_argument for a
    // wrong count or a value out of range, and std::logic_error before the
    // first reset; nothing is stepped then.
    void step(std::span<const std::int64_t> actions);

    const Batch& batch() const { return *batch_; }
    std::size_t size() const { return batch_->size; }
    int threads() const { return pool_.threads(); }
    std::uint32_t next_seed() const { return next_seed_; }
    const StepRules& rules() const { return rules_; }
    bool started() const { return started_; }

    // Games a thread takes at a time.
    static constexpr std::size_t CHUNK = 64;

  private:
    std::size_t chunks() const { return (batch_->size + CHUNK - 1) / CHUNK; }

    std::unique_ptr<Batch> batch_;
    ThreadPool pool_;
    StepRules rules_;
    std::uint32_t next_seed_;  // wraps around after 4294967295, as delve-lab sim does
    bool started_ = false;
    Column<std::uint32_t> restart_seed_;  // the seed of a game that starts on this step
    Column<std::uint8_t> restarting_;     // 1: the game starts anew on this step
};

}  // namespace delve::env
