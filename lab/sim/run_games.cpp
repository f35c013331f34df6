/*
 * Plays a block of seeded games across a thread pool and returns their records in seed order. The
 * results vector is sized before any work starts, so each worker writes only the slots of its own
 * chunk of 64 indices. Each pool thread owns one key string, which play_one fills and keep then
 * reads.
 */
#include "lab/sim/run_games.h"

#include <algorithm>

#include "base/thread_pool.h"

namespace delve::lab {

std::vector<bots::GameRecord> run_games(const bots::BotEntry& bot, std::uint32_t first_seed,
                                        std::int64_t count, const RunOptions& options,
                                        std::atomic<std::int64_t>* done) {
    std::vector<bots::GameRecord> results(static_cast<std::size_t>(count));
    constexpr std::size_t CHUNK = 64;
    const bool keeping = static_cast<bool>(options.keep);
    ThreadPool pool(std::max(1, options.jobs));
    std::vector<std::string> keys(static_cast<std::size_t>(pool.threads()));  // one per thread
    parallel_for(pool, results.size(), CHUNK,
                 [&](std::size_t begin, std::size_t end, std::size_t thread) {
                     std::string& kept = keys[thread];
                     for (std::size_t i = begin; i < end; ++i) {
                         // The addition is done in 32 bits, so seeds wrap past 2^32 - 1 to 0.
                         const auto seed = static_cast<std::uint32_t>(first_seed + i);
                         bots::GameRecord& r = results[i];
                         r = bots::play_one(bot, seed, options.play, keeping ? &kept : nullptr);
                         // With no keep_filter, every game's keys go to keep.
                         if (keeping && (!options.keep_filter || options.keep_filter(r)))
                             options.keep(r, kept);
                     }
                     // Progress advances once per chunk, in steps of up to 64 games.
                     if (done != nullptr) done->fetch_add(static_cast<std::int64_t>(end - begin));
                 });
    return results;
}

}  // namespace delve::lab
