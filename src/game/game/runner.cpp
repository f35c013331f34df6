#include "game/runner.h"

#include "game/driver.h"

namespace delve {

GameResult run_game(GameState& g, GameIo& io, std::uint32_t seed) {
    g = GameState{};
    g.io = &io;
    io.pending = 0;
    io.held_byte = KEY_END;
    GameResult result;
    try {
        result.status = play_game(g, seed);
        result.ending = Ending::Victory;
    } catch (const GameOver& over) {
        result.status = over.status;
        // Besides victory a game ends in two ways only: input that runs out
        // during play, and die(), whose status is 0. A step onto a monster
        // starves before it fights, so a death with life left was hunger, and
        // the killer of a lost fight still stands in the player's cell.
        if (over.status == STATUS_INPUT_ENDED) {
            result.ending = Ending::InputEnded;
        } else if (g.life >= 0) {
            result.ending = Ending::Starvation;
        } else {
            result.ending = Ending::Fight;
            result.killer = cell(g, g.player_x, g.player_y);
        }
    }
    return result;
}

}  // namespace delve
