// The baselines and the truth, for agents: the lab's bots acting on an
// observation, with the same decisions they make in `delve-lab sim`, and
// the solver's answer for a seed, its win as actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bots/bot.h"
#include "bots/view.h"
#include "env/batch.h"
#include "solver/solver.h"

namespace delve::env {

// The bot's view of an observation: the map as printed (22 rows of 78, the
// player as '@'), the status line's numbers and the "you gain level" lines.
// `rows` keeps the map the view points at. Throws std::invalid_argument
// when the observation is not a screen the game could show.
bots::View view_of_observation(const std::uint8_t* map, const std::int32_t* status,
                               int level_messages, bots::ScreenRows& rows);

// The action a bot is told was sent when it was its own choice.
constexpr int OWN_CHOICE = -1;

// A bot of delve-lab's playing one game at a time, or labelling the
// screens of a game another player plays.
class BotPlayer {
  public:
    // Throws std::invalid_argument, naming the bots, when there is none of
    // that name. Without `keep_screens`, screens() stays empty (a bot that
    // is never copied saves the memory).
    explicit BotPlayer(std::string_view name, bool keep_screens = true);

    const char* name() const { return entry_->name; }

    // The action (0 to 8) the bot chooses on this screen. A bot remembers
    // the screens of its game: call reset() before another game.
    int act(const std::uint8_t* map, const std::int32_t* status, int level_messages);

    // The same for a screen reached by sending `sent` (0 to 8) on the screen
    // the bot was shown before, whatever it chose there: the bot takes that
    // step as the game took it (a step into rock resolves nothing) and, if
    // it is not its own, plans afresh from this screen. OWN_CHOICE, or any
    // value on the first screen since the reset, is act().
    int label(const std::uint8_t* map, const std::int32_t* status, int level_messages, int sent);

    // Forgets the game played so far.
    void reset();

    // The screens the bot has acted on since its reset, in a compact form
    // of its own (each screen's numbers, the action sent before it when it
    // was not the bot's, and the cells that changed since the one before):
    // a bot is a function of them, so that a bot made again from them
    // (restore) acts as this one would.
    const std::string& screens() const { return screens_; }

    // Resets the bot and shows it `screens`, as screens() gave them.
    // std::invalid_argument when they are not; the bot is then reset.
    void restore(std::string_view screens);

  private:
    int act_on(const std::uint8_t* map, const std::int32_t* status, int level_messages, int sent);

    const bots::BotEntry* entry_;
    std::unique_ptr<bots::Bot> bot_;
    bool keep_screens_;
    int chosen_ = OWN_CHOICE;  // the action chosen on the latest screen; none since the reset
    bots::ScreenRows rows_;    // the map of the latest view, which the bot may keep pointing at
    std::string screens_;      // what screens() returns
    std::vector<std::uint8_t> last_map_;  // the map of the latest screen kept in screens_
};

// The names of the bots, in order: "planner runner scorer".
std::string bot_names();

// Searches the game of `seed` with the dice known, as `delve-lab solve
// --seed` does: for a win, or with Objective::Score for par, the win with
// the highest score (`--best-score`).
solver::Result solve_seed(std::uint32_t seed, const solver::Limits& limits,
                          solver::Objective objective = solver::Objective::Win);

// The actions of a solver's keys, one per turn.
std::vector<int> actions_of_keys(std::string_view keys);

}  // namespace delve::env
