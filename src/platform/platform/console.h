// The console and the clock: the only code that talks to the terminal.
// One header; a POSIX file and a Windows file behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/io.h"
#include "game/runner.h"

namespace delve::platform {

// Prepares the process's console for a game. When standard input is a
// terminal, saves its mode and switches to single keys with no echo, and
// installs handlers that put the mode back however the process ends.
// `program` prefixes the messages on standard error. Call once.
void console_open(const char* program);

// Puts the terminal back as it was found and discards unread keys, so none
// reaches the shell. Safe to call any number of times.
void console_close();

// Standard input as a game's key source, and standard output as its sink.
// When the output is gone for good, the console is closed and the process
// ends with status 1: nobody can see the game any more.
KeySource console_keys();
OutputSink console_output();

// Whether standard error is a terminal, where a progress line can be redrawn.
bool stderr_is_terminal();

// The calendar time in seconds, truncated to 32 bits.
std::uint32_t clock_seconds();

// Plays one whole game on the console with the dice seeded with `seed`, with
// `watch` told of every byte read and every turn done, and returns how it
// ended. Its functions run inside the game, with the terminal in the game's
// mode: they must not read keys or write to standard output.
GameResult play_on_console(const char* program, std::uint32_t seed, const GameObserver& watch = {});

}  // namespace delve::platform
