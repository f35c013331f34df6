/*
 * Plays one game between console_open and console_close, and gives the calendar time in seconds
 * truncated to 32 bits.
 */
#include <ctime>

#include "platform/console.h"

namespace delve::platform {

GameResult play_on_console(const char* program, std::uint32_t seed, const GameObserver& watch) {
    console_open(program);
    GameIo io;
    io.keys = console_keys();
    io.output = console_output();
    io.observer = watch;
    GameState game;
    const GameResult result = run_game(game, io, seed);
    // Runs once run_game returns, before the result goes back.
    console_close();
    return result;
}

std::uint32_t clock_seconds() {
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(std::time(nullptr)));
}

}  // namespace delve::platform
