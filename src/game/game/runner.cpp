#include "game/runner.h"

#include "game/driver.h"

namespace delve {

GameResult run_game(GameState& g, GameIo& io, std::uint32_t seed) {
    g = GameState{};
    g.io = &io;
    io.pending = 0;
    io.held_byte = KEY_END;
    io.turns = 0;
    GameResult result;
    Ending ending = Ending::Victory;
    try {
        result.status = play_game(g, seed);
    } catch (const GameOver& over) {
        result.status = over.status;
        // Besides victory a game ends in two ways only: input that runs out
        // during play, and die(), whose status is 0.
        ending = over.status == STATUS_INPUT_ENDED ? Ending::InputEnded : death_of(g);
    }
    result.end = game_end(g, ending, io.turns);
    return result;
}

}  // namespace delve
