// The sim command's driver: many games played by a bot in one process, on
// as many threads as asked; the results do not depend on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bots/bot.h"
#include "bots/play.h"

namespace delve::lab {

struct RunOptions {
    bots::PlayOptions play;
    int jobs = 1;
    // When set, decides per result whether to keep the game's keys, and
    // takes them (called from the worker threads, concurrently).
    std::function<bool(const bots::GameRecord&)> keep_filter;
    std::function<void(const bots::GameRecord&, const std::string& keys)> keep;
};

// Plays `count` games with seeds first_seed, first_seed + 1, ... (wrapping
// at 2^32); results come in seed order. `done` counts finished games. An
// exception from a game, or from keep_filter or keep, comes out of the call
// once the games under way have ended (ThreadStartError when the threads
// cannot be started).
std::vector<bots::GameRecord> run_games(const bots::BotEntry& bot, std::uint32_t first_seed,
                                        std::int64_t count, const RunOptions& options,
                                        std::atomic<std::int64_t>* done = nullptr);

}  // namespace delve::lab
