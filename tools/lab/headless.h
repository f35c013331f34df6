// One whole game played without a console: keys from a function, output to a
// function or nowhere, and the ending handed back to the caller instead of
// ending the process. Many games can run one after another in one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "game/game_state.h"

namespace delve::lab {

// How a headless game meets the world. Every member may be empty.
struct HeadlessHooks {
    // The next key, 0 to 255, or KEY_END. Empty: there are no keys at all.
    std::function<int()> read_key;
    // The game's output, in the pieces it flushes right before each key read
    // and at its end. Empty: output is neither formatted nor kept.
    std::function<void(const char* data, std::size_t size)> write;
    // Called after every turn the rules resolved without ending the game.
    std::function<void(const GameState& g)> turn_done;
};

// How a game ended.
enum class Ending {
    Death,       // "you died" (its closing key may have been missing)
    Victory,     // "your score:" after floor 25
    InputEnded,  // the keys ran out during play
};

struct GameResult {
    int status = 0;  // the exit status the game ends with
    Ending ending = Ending::Death;
};

// Plays one game with the dice seeded with `seed`. A hook may stop the game
// early by throwing; the exception leaves this function untouched.
GameResult play_headless(std::uint32_t seed, const HeadlessHooks& hooks);

}  // namespace delve::lab
