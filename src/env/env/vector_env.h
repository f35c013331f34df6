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
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "env/batch.h"
#include "env/recorder.h"

namespace delve::env {

class VectorEnv {
  public:
    // `threads`: 0 chooses one per core, but no more than there are chunks
    // of games to share out. Without `first_seed`, the first seed is drawn
    // from the system's source of entropy.
    VectorEnv(std::size_t games, std::optional<std::uint32_t> first_seed, int threads,
              const StepRules& rules);

    // Starts every game afresh: from `seed`, seed + 1, ..., or without one
    // from the next seeds not yet used.
    void reset(std::optional<std::uint32_t> seed);

    // Starts every game afresh, game i from seeds[i], or, where that is
    // empty, from the next seed not yet used; a seed given makes the one
    // after it the next. std::invalid_argument for a wrong count; nothing
    // is started then.
    void reset(std::span<const std::optional<std::uint32_t>> seeds);

    // Starts afresh only the games whose `mask` is set (Gymnasium's
    // reset_mask), each from seeds[i] or else the next seed not yet used,
    // in the order of the games; the others go on as they were.
    // std::invalid_argument for a wrong count or a mask that sets no game,
    // std::logic_error for a mask that leaves a game out before the first
    // reset; nothing is started then.
    void reset(std::span<const std::optional<std::uint32_t>> seeds,
               std::span<const std::uint8_t> mask);

    // One action (0 to 8) for every game. Throws std::invalid_argument for a
    // wrong count or a value out of range, and std::logic_error before the
    // first reset; nothing is stepped then. With a recorder, the games that
    // finish on this step are counted and written in the order of the
    // games: the first RecordingError comes after the step has been taken
    // and every other game written.
    void step(std::span<const std::int64_t> actions);

    // Makes every game again from its seed and keys ('1' to '9', one per
    // step), as a copy of a batch, with `next_seed` the next seed not yet
    // used. std::invalid_argument for a wrong count, or keys that are not a
    // game's (then the games are as the keys left them: start afresh).
    void restore(std::span<const std::uint32_t> seeds, std::span<const std::string> keys,
                 std::uint32_t next_seed);

    // Game `i` so far in delve-lab's recording format (recording_of).
    // std::invalid_argument for no such game, std::logic_error before the
    // first reset.
    std::string recording(std::size_t i) const;

    // Writes every `every`th game to finish to `dir` (GameRecorder).
    void record(std::size_t every, std::string dir, std::uint64_t finished = 0);
    const GameRecorder* recorder() const { return recorder_ ? &*recorder_ : nullptr; }

    // Stops the pool's threads; after it every call but close throws
    // std::logic_error. The arrays stay as the last step left them.
    void close();
    bool closed() const { return pool_ == nullptr; }

    const Batch& batch() const { return *batch_; }
    std::size_t size() const { return batch_->size; }
    int threads() const { return threads_; }
    std::uint32_t next_seed() const { return next_seed_; }
    const StepRules& rules() const { return rules_; }
    bool started() const { return started_; }

    // Games a thread takes at a time.
    static constexpr std::size_t CHUNK = 64;

  private:
    void check_open() const;
    void start_marked();  // the games marked restarting_, each from its restart_seed_

    std::unique_ptr<Batch> batch_;
    int threads_;
    std::unique_ptr<ThreadPool> pool_;  // null once closed
    StepRules rules_;
    std::uint32_t next_seed_;  // wraps around after 4294967295, as delve-lab sim does
    bool started_ = false;
    Column<std::uint32_t> restart_seed_;  // the seed of a game that starts on this step
    Column<std::uint8_t> restarting_;     // 1: the game starts anew on this step
    std::optional<GameRecorder> recorder_;
};

}  // namespace delve::env
