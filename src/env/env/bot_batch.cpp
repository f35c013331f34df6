/*
 * Runs one BotPlayer per game on a thread pool, and labels each game's screen with the action its
 * bot chooses. label makes two parallel passes over chunks of CHUNK games. The first pass checks
 * every game's sent action and screen, storing a message per game, and the call throws for the
 * lowest-numbered refused game before any bot has been touched. The second pass resets the bots on
 * first screens and stores each bot's label.
 */
#include "env/bot_batch.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "env/messages.h"

namespace delve::env {

namespace {

int threads_for(std::size_t games, int threads) {
    // A positive count is used as given. With 0, it is the number of cores, capped at the number
    // of chunks: 40 games make 3 chunks of 16, so 8 cores give 3 threads.
    if (threads > 0) return threads;
    const auto cores = static_cast<std::size_t>(default_threads());
    const std::size_t chunks = (games + BotBatch::CHUNK - 1) / BotBatch::CHUNK;
    return static_cast<int>(std::clamp<std::size_t>(std::min(cores, chunks), 1, cores));
}

}  // namespace

BotBatch::BotBatch(std::string_view name, std::size_t games, int threads) {
    check_range(BOT_GAMES_RULE, static_cast<long long>(games));
    if (threads != 0) check_range(JOBS_RULE, threads);
    bots_.emplace_back(name, false);  // an unknown name is refused before the rest are made
    bots_.reserve(games);
    while (bots_.size() < games) bots_.emplace_back(name, false);
    // One message slot per game, cleared and reused by every label call.
    errors_.resize(games);
    pool_ = std::make_unique<ThreadPool>(threads_for(games, threads));
}

void BotBatch::label(const std::uint8_t* maps, const std::int32_t* status,
                     const std::int32_t* level_messages, std::span<const std::int64_t> sent,
                     std::span<const std::uint8_t> first, std::span<std::uint8_t> out) {
    const std::size_t n = bots_.size();
    if (sent.size() != n || first.size() != n || out.size() != n) {
        throw std::invalid_argument("a batch of " + std::to_string(n) +
                                    " games needs one sent action, one first-screen mark "
                                    "and one label per game");
    }
    // Checked first, every game, so that a refusal changes no bot.
    parallel_for(*pool_, n, CHUNK, [&](std::size_t begin, std::size_t end) {
        bots::ScreenRows scratch;
        for (std::size_t i = begin; i < end; ++i) {
            errors_[i].clear();
            // A first screen's sent value is ignored, so it is checked only on later screens.
            if (first[i] == 0 && sent[i] != OWN_CHOICE && !is_action(sent[i])) {
                errors_[i] = number_rule_message(ACTION_RULE, std::to_string(sent[i]));
                continue;
            }
            try {
                view_of_observation(maps + i * MAP_CELLS, status + i * STATUS_FIELDS,
                                    level_messages[i], scratch);
            } catch (const std::invalid_argument& e) {
                errors_[i] = e.what();
            }
        }
    });
    // Scanned in order after the parallel pass, so the game named is always the lowest-numbered
    // one refused.
    for (std::size_t i = 0; i < n; ++i) {
        if (!errors_[i].empty()) {
            throw std::invalid_argument("game " + std::to_string(i) + ": " + errors_[i]);
        }
    }
    parallel_for(*pool_, n, CHUNK, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            BotPlayer& bot = bots_[i];
            // The bot forgets its previous game before it sees a first screen, and is then told
            // OWN_CHOICE in place of a sent action.
            if (first[i] != 0) bot.reset();
            out[i] = static_cast<std::uint8_t>(
                bot.label(maps + i * MAP_CELLS, status + i * STATUS_FIELDS, level_messages[i],
                          first[i] != 0 ? OWN_CHOICE : static_cast<int>(sent[i])));
        }
    });
}

void BotBatch::reset() {
    parallel_for(*pool_, bots_.size(), CHUNK, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) bots_[i].reset();
    });
}

}  // namespace delve::env
