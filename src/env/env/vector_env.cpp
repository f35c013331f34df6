/*
 * Runs a batch of games in chunks of CHUNK on a thread pool. Seeds are always handed out serially
 * before a parallel pass. reset marks games in restart_seed_ and restarting_, and start_marked
 * starts them. step first marks the games that ended on the step before, then in each chunk
 * restarts or steps every game while prefetching ahead, and then hands the games that finished to
 * the recorder. A null pool_ marks the environment closed for check_open.
 */
#include "env/vector_env.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "env/env.h"
#include "env/messages.h"

namespace delve::env {

namespace {

// How many games ahead prefetch_game is called with 0 and with 1.
constexpr std::size_t RECORD_AHEAD = 8;  // games
constexpr std::size_t CELLS_AHEAD = 4;

int threads_for(std::size_t games, int threads) {
    // Zero or a negative count chooses automatically. For 200 games on 16 cores that is 4 chunks,
    // so 4 threads.
    if (threads > 0) return threads;
    const auto cores = static_cast<std::size_t>(default_threads());
    const std::size_t chunks = (games + VectorEnv::CHUNK - 1) / VectorEnv::CHUNK;
    return static_cast<int>(std::clamp<std::size_t>(std::min(cores, chunks), 1, cores));
}

std::uint32_t seed_from_entropy() {
    return std::random_device{}();
}

}  // namespace

VectorEnv::VectorEnv(std::size_t games, std::optional<std::uint32_t> first_seed, int threads,
                     const StepRules& rules)
    : batch_(std::make_unique<Batch>(games)),
      threads_(threads_for(games, threads)),
      pool_(std::make_unique<ThreadPool>(threads_)),
      rules_(rules),
      next_seed_(first_seed ? *first_seed : seed_from_entropy()),
      restart_seed_(games),
      restarting_(games) {}

void VectorEnv::check_open() const {
    if (closed()) throw std::logic_error(CLOSED_MESSAGE);
}

void VectorEnv::close() {
    // Dropping the pool stops its threads. closed() then reports true, and calling close again
    // does nothing more.
    pool_.reset();
}

void VectorEnv::reset(std::optional<std::uint32_t> seed) {
    check_open();
    // Without a seed the count goes on: with next_seed_ 10, three games take 10, 11 and 12, and 13
    // comes next.
    if (seed) next_seed_ = *seed;
    for (std::size_t i = 0; i < batch_->size; ++i) {
        restart_seed_[i] = next_seed_++;
        restarting_[i] = 1;
    }
    start_marked();
}

void VectorEnv::reset(std::span<const std::optional<std::uint32_t>> seeds) {
    check_open();
    if (seeds.size() != batch_->size) {
        throw std::invalid_argument(std::to_string(seeds.size()) + " seeds for " +
                                    std::to_string(batch_->size) +
                                    " games: give one seed, or one per game");
    }
    // Delegates with every game chosen, so the mask path does all the starting.
    const std::vector<std::uint8_t> all(batch_->size, 1);
    reset(seeds, all);
}

void VectorEnv::reset(std::span<const std::optional<std::uint32_t>> seeds,
                      std::span<const std::uint8_t> mask) {
    check_open();
    const std::size_t n = batch_->size;
    if (seeds.size() != n) {
        throw std::invalid_argument(std::to_string(seeds.size()) + " seeds for " +
                                    std::to_string(n) + " games: give one seed, or one per game");
    }
    if (mask.size() != n) {
        throw std::invalid_argument("a reset mask of " + std::to_string(mask.size()) + " for " +
                                    std::to_string(n) + " games: give one per game");
    }
    // Any nonzero byte sets a game.
    const auto chosen = static_cast<std::size_t>(
        std::count_if(mask.begin(), mask.end(), [](std::uint8_t set) { return set != 0; }));
    if (chosen == 0) throw std::invalid_argument("the reset mask chooses no game");
    // Before the first reset, a game left out would have no state to go on from.
    if (!started_ && chosen != n) {
        throw std::logic_error("no game yet: the first reset starts every game");
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (mask[i] == 0) continue;
        // A given seed restarts the count: seeds {5, none} give 5, then 6.
        if (seeds[i]) next_seed_ = *seeds[i];
        restart_seed_[i] = next_seed_++;
        restarting_[i] = 1;
    }
    start_marked();
}

void VectorEnv::start_marked() {
    Batch& games = *batch_;
    parallel_for(*pool_, games.size, CHUNK, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (restarting_[i] == 0) continue;
            start_game(games, i, restart_seed_[i]);
            // Cleared as the game starts, so a later step does not start it again.
            restarting_[i] = 0;
        }
    });
    started_ = true;
}

void VectorEnv::step(std::span<const std::int64_t> actions) {
    check_open();
    Batch& games = *batch_;
    // Every check runs before anything changes, so a refused call leaves the games and next_seed_
    // as they were.
    if (actions.size() != games.size) {
        throw std::invalid_argument(std::to_string(actions.size()) + " actions for " +
                                    std::to_string(games.size) + " games: give one per game");
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (!is_action(actions[i])) {
            throw std::invalid_argument(
                "actions[" + std::to_string(i) +
                "]: " + number_rule_message(ACTION_RULE, std::to_string(actions[i])));
        }
    }
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);

    // The games that ended on the last step take the next seeds, in order.
    for (std::size_t i = 0; i < games.size; ++i) {
        // Runs serially before the pass: with next_seed_ 100, games 2 and 5 ending take 100 and
        // 101, whatever the thread count.
        if (games.ended(i)) {
            restarting_[i] = 1;
            restart_seed_[i] = next_seed_++;
        }
    }
    parallel_for(*pool_, games.size, CHUNK, [&](std::size_t begin, std::size_t end) {
        // Each game's memory is asked for a few games ahead: its record,
        // then the cells around its player, once the record has come. Only
        // within the chunk: a game of another may be changing meanwhile.
        for (std::size_t i = begin; i < std::min(end, begin + RECORD_AHEAD); ++i) {
            prefetch_game(games, i, 0);
        }
        for (std::size_t i = begin; i < std::min(end, begin + CELLS_AHEAD); ++i) {
            prefetch_game(games, i, 1);
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (i + RECORD_AHEAD < end) prefetch_game(games, i + RECORD_AHEAD, 0);
            if (i + CELLS_AHEAD < end) prefetch_game(games, i + CELLS_AHEAD, 1);
            // A game restarted here ignores its action; its new first screen is what the step
            // returns.
            if (restarting_[i] != 0) {
                start_game(games, i, restart_seed_[i]);
                restarting_[i] = 0;
            } else {
                step_game(games, i, static_cast<int>(actions[i]), rules_);
            }
        }
    });
    if (recorder_) {
        // A game that has ended now ended on this step: the others restarted.
        std::optional<std::string> failed;
        for (std::size_t i = 0; i < games.size; ++i) {
            if (!games.ended(i)) continue;
            // Every ended game is counted even after a write fails; only the first error is
            // thrown, once the loop is done.
            try {
                recorder_->finished(games, i);
            } catch (const RecordingError& e) {
                if (!failed) failed = e.what();
            }
        }
        if (failed) throw RecordingError(*failed);
    }
}

void VectorEnv::restore(std::span<const std::uint32_t> seeds, std::span<const std::string> keys,
                        std::uint32_t next_seed) {
    check_open();
    Batch& games = *batch_;
    if (seeds.size() != games.size || keys.size() != games.size) {
        throw std::invalid_argument(RESTORE_MESSAGE);
    }
    bool whole = true;
    for (std::size_t i = 0; i < games.size; ++i) {
        // The call comes before `&& whole`, so every game is replayed even after one fails.
        whole = replay_keys(games, i, seeds[i], keys[i], rules_) && whole;
    }
    // Set even when a replay failed, so the batch stays usable and can be reset.
    next_seed_ = next_seed;
    started_ = true;
    if (!whole) throw std::invalid_argument(RESTORE_MESSAGE);
}

std::string VectorEnv::recording(std::size_t i) const {
    check_open();
    if (i >= batch_->size) {
        // Names the valid indices in delve-lab's words, for example 0 to 3 for 4 games.
        throw std::invalid_argument(number_rule_message(
            NumberRule{0, static_cast<long long>(batch_->size) - 1, "a game of the batch"},
            std::to_string(i)));
    }
    // Checked after the index, so a bad index is reported even before the first reset.
    if (!started_) throw std::logic_error(NOT_STARTED_MESSAGE);
    return recording_of(*batch_, i);
}

void VectorEnv::record(std::size_t every, std::string dir, std::uint64_t finished) {
    GameRecorder made(every, std::move(dir), finished);  // a refusal keeps the one before
    // The new recorder keeps its own count, starting from `finished`, and its own newly drawn tag.
    recorder_.emplace(std::move(made));
}

}  // namespace delve::env
