// The console and the clock: the only code that talks to the terminal.
// One header; a POSIX file and a Windows file behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/io.h"

namespace delve::platform {

// Prepares the process's console for a game. When standard input is a
// terminal, saves its mode and switches to single keys with no echo, and
// installs handlers that put the mode back however the process ends.
// `program` prefixes the messages on standard error. Call once.
void console_open(const char* program);

// Puts the terminal back as it was found and discards unread keys, so none
// reaches the shell. Safe to call any number of times.
void console_close();

// Connects a game's I/O to the console: keys from standard input, output to
// standard output, and an ending that closes the console and exits.
void console_attach(GameIo& io);

// Whether standard error is a terminal, where a progress line can be redrawn.
bool stderr_is_terminal();

// The calendar time in seconds, truncated to 32 bits.
std::uint32_t clock_seconds();

// Plays one whole game on the console with the dice seeded with `seed`, and
// returns its exit status (death and the end of input exit on their own).
int play_on_console(const char* program, std::uint32_t seed);

// What a tool may watch of a game played on the console. Any member may be
// null. The functions run inside the game, with the terminal in the game's
// mode: they must not read keys or write to standard output.
struct ConsoleWatch {
    void* context = nullptr;  // handed back to each function below
    // Every key the game read, right after reading it; KEY_END when input ended.
    void (*key_read)(void* context, int key) = nullptr;
    // Every piece of output, right before it is written to standard output.
    void (*output)(void* context, const char* data, std::size_t size) = nullptr;
    // After every turn the rules resolved without ending the game.
    void (*turn_done)(void* context, const GameState& g) = nullptr;
    // The game has ended with this exit status; the console is closed next.
    void (*game_ended)(void* context, int status) = nullptr;
};

// play_on_console, with a tool watching the game.
int play_on_console(const char* program, std::uint32_t seed, const ConsoleWatch& watch);

}  // namespace delve::platform
