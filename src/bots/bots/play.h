// Playing a game with a bot through the game's own driver.
#pragma once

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

// The CSV's words for an ending: the outcome ("won", "died", "stalled") and
// the cause ("none", "starvation", "fight", "stalled").
const char* outcome_name(Outcome outcome);
const char* cause_name(Ending ending);

}  // namespace delve::bots
