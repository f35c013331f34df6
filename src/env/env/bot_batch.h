// One bot of delve-lab's per game of a batch, acting on the batch's screens
// on a pool of threads: the teacher of an agent that learns from the screens
// its own games reach (each screen labelled with the bot's action there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_rule.h"
#include "base/thread_pool.h"
#include "env/baselines.h"

namespace delve::env {

// The games a BotBatch takes at most: a planner keeps about 140 KB (its
// searches' maps), so about 2 GB of them.
constexpr NumberRule BOT_GAMES_RULE{1, 1LL << 14, "a number of games"};

class BotBatch {
  public:
    // `games` bots of that name (std::invalid_argument, naming the bots,
    // when there is none), on `threads` threads (0: one per core, but no
    // more than there are chunks of games).
    BotBatch(std::string_view name, std::size_t games, int threads);

    const char* name() const { return bots_.front().name(); }
    std::size_t size() const { return bots_.size(); }
    int threads() const { return pool_->threads(); }

    // The action of game i's bot on game i's screen (`maps` [game][row]
    // [column], `status` [game][field], `level_messages` [game]) into
    // out[i]. Where first[i] is set the screen is the first of a game: the
    // bot forgets the one before. Else the screen was reached by sending
    // sent[i] (0 to 8) on the screen game i's bot was shown before, or, for
    // OWN_CHOICE, the action it chose there (BotPlayer::label). Every screen
    // is checked before any bot sees one: std::invalid_argument naming the
    // first game whose screen no game could show, or whose sent action is
    // none, and the bots are then as they were.
    void label(const std::uint8_t* maps, const std::int32_t* status,
               const std::int32_t* level_messages, std::span<const std::int64_t> sent,
               std::span<const std::uint8_t> first, std::span<std::uint8_t> out);

    // Every bot forgets its game.
    void reset();

    // Games a thread takes at a time.
    static constexpr std::size_t CHUNK = 16;

  private:
    std::vector<BotPlayer> bots_;
    std::unique_ptr<ThreadPool> pool_;
    std::vector<std::string> errors_;  // per game, the words of a screen refused
};

}  // namespace delve::env
