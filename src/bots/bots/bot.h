// The bots: automated players that see only what a player sees.
//
// A bot is one file under bots/: it defines a class derived from Bot and a
// function `const BotEntry& NAME_bot()` where NAME is the file's name. The
// build lists every file of that folder in the registry, so adding a bot is
// adding its file.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "bots/view.h"

namespace delve::bots {

class Bot {
  public:
    virtual ~Bot() = default;
    // Sees every screen of one game, in order, and answers the key to press.
    virtual int choose(const View& view) = 0;

    // The game was sent `key` (a move key) on the screen last chosen on,
    // not the key chosen: another player took that step, and the next
    // screen is not where the bot's plan leads. A bot that keeps a plan
    // makes another from the next screen on. One that keeps nothing between
    // screens needs nothing.
    virtual void overrule(int key) { (void)key; }
};

struct BotEntry {
    const char* name;
    const char* summary;               // one line for --help
    std::unique_ptr<Bot> (*create)();  // a fresh bot for one game
};

// Every registered bot, in the order of their names.
std::span<const BotEntry* const> bots();

// The registered bot of that name, or null.
const BotEntry* find_bot(std::string_view name);

}  // namespace delve::bots
