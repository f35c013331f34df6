#include "game/driver.h"
#include "platform/console.h"

namespace delve::platform {

int play_on_console(const char* program, std::uint32_t seed) {
    // Static: both records live for the whole process, as the game expects.
    static GameIo io;
    static GameState game;
    console_open(program);
    console_attach(io);
    game.io = &io;
    const int status = play_game(game, seed);
    console_close();
    return status;
}

}  // namespace delve::platform
