/*
 * Plays a game on the console with a tool's watch spliced between the game and the console.
 * play_on_console has console_attach fill the GameIo, saves those functions at file scope, and
 * installs wrappers that call the watch's hooks and then pass on to the saved functions. The saved
 * functions and the watch are shared file-level state, so each call replaces the previous watch.
 */
#include <cstdlib>
#include <ctime>

#include "game/driver.h"
#include "platform/console.h"

namespace delve::platform {

namespace {

// The console's own functions, which the watched ones below pass on to.
struct ConsoleFunctions {
    void* context = nullptr;
    int (*read_key)(void* context) = nullptr;
    void (*write)(void* context, const char* data, std::size_t size) = nullptr;
    void (*end)(void* context, int status) = nullptr;
};

ConsoleFunctions console_functions;
const ConsoleWatch* console_watch = nullptr;

int watched_read_key(void*) {
    const int key = console_functions.read_key(console_functions.context);
    if (console_watch->key_read != nullptr) console_watch->key_read(console_watch->context, key);
    return key;
}

void watched_write(void*, const char* data, std::size_t size) {
    if (console_watch->output != nullptr) console_watch->output(console_watch->context, data, size);
    console_functions.write(console_functions.context, data, size);
}

[[noreturn]] void watched_end(void*, int status) {
    if (console_watch->game_ended != nullptr) {
        console_watch->game_ended(console_watch->context, status);
    }
    console_functions.end(console_functions.context, status);
    std::abort();  // the console's end does not return
}

void watched_turn_done(void*, const GameState& g) {
    console_watch->turn_done(console_watch->context, g);
}

}  // namespace

int play_on_console(const char* program, std::uint32_t seed, const ConsoleWatch& watch) {
    // Static: both records live for the whole process, as the game expects.
    static GameIo io;
    static GameState game;
    console_open(program);
    console_attach(io);
    // Saved before the record is overwritten, since the wrappers call these.
    console_functions = ConsoleFunctions{io.context, io.read_key, io.write, io.end};
    console_watch = &watch;
    // The wrappers ignore their context and read the saved one instead.
    io.context = nullptr;
    io.read_key = watched_read_key;
    io.write = watched_write;
    io.end = watched_end;
    // Installed only with a hook present, which lets watched_turn_done skip the null check.
    io.turn_done = watch.turn_done != nullptr ? watched_turn_done : nullptr;
    game.io = &io;
    const int status = play_game(game, seed);
    // Reached only when play_game returns. An ending through io.end has already told the watch in
    // watched_end and does not come back.
    if (watch.game_ended != nullptr) watch.game_ended(watch.context, status);
    console_close();
    return status;
}

std::uint32_t clock_seconds() {
    // A negative time_t wraps modulo 2^32 through the unsigned conversion.
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(std::time(nullptr)));
}

int play_on_console(const char* program, std::uint32_t seed) {
    // Every member is null, so no hook runs and turn_done stays null.
    static const ConsoleWatch nobody;
    return play_on_console(program, seed, nobody);
}

}  // namespace delve::platform
