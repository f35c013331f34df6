// Playing games with a bot through the game's own driver, many in one
// process, on as many threads as asked; the results do not depend on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bots/bot.h"
#include "game/game_end.h"

namespace delve::bots {

// What came of one game: a line of the CSV.
struct GameRecord {
    std::uint32_t seed = 0;
    GameEnd end;  // Ending::InputEnded when the bot stalled
};

// The CSV's outcome of a game: won, died, or stalled (stopped by the limits
// of PlayOptions, as if its input had ended).
enum class Outcome : std::uint8_t { Won, Died, Stalled };
Outcome outcome_of(Ending ending);

// Where the bot's view comes from.
enum class ViewSource : std::uint8_t {
    State,   // built from the record; no screen is drawn
    Screen,  // parsed from the printed screen text
};

struct PlayOptions {
    ViewSource source = ViewSource::State;
    // A bot is stopped as stalled after this many keys in a row that the
    // game ignores, or this many turns on one floor.
    int stall_keys = 100;
    int stall_turns = 3000;
};

// Called with each key the bot sends, the view it chose it from and the
// game's record at that moment, for tests that check what bots see and
// infer; may be empty. Bots never get the record.
using DecisionHook = std::function<void(const View& view, int key, const GameState& g)>;

// Plays one game. `keys`, when given, receives every key the game read, in
// order, the ending's key included.
GameRecord play_one(const BotEntry& bot, std::uint32_t seed, const PlayOptions& options,
                    std::string* keys = nullptr, const DecisionHook& hook = {});

struct RunOptions {
    PlayOptions play;
    int jobs = 1;
    // When set, decides per result whether to keep the game's keys, and
    // takes them (called from the worker threads, concurrently).
    std::function<bool(const GameRecord&)> keep_filter;
    std::function<void(const GameRecord&, const std::string& keys)> keep;
};

// Plays `count` games with seeds first_seed, first_seed + 1, ... (wrapping
// at 2^32); results come in seed order. `done` counts finished games.
std::vector<GameRecord> run_games(const BotEntry& bot, std::uint32_t first_seed, std::int64_t count,
                                  const RunOptions& options,
                                  std::atomic<std::int64_t>* done = nullptr);

// The CSV's words for an ending: the outcome ("won", "died", "stalled") and
// the cause ("none", "starvation", "fight", "stalled").
const char* outcome_name(Outcome outcome);
const char* cause_name(Ending ending);

}  // namespace delve::bots
