#include "lab/headless.h"

#include <memory>

#include "game/driver.h"
#include "game/io.h"

namespace delve::lab {

namespace {

// Thrown by `end`: the game's own way out, unwound back to play_headless.
struct GameEnded {
    int status;
};

int read_key(void* context) {
    const auto& hooks = *static_cast<const HeadlessHooks*>(context);
    return hooks.read_key ? hooks.read_key() : KEY_END;
}

void write(void* context, const char* data, std::size_t size) {
    static_cast<const HeadlessHooks*>(context)->write(data, size);
}

[[noreturn]] void end(void*, int status) {
    throw GameEnded{status};
}

void turn_done(void* context, const GameState& g) {
    static_cast<const HeadlessHooks*>(context)->turn_done(g);
}

}  // namespace

GameResult play_headless(std::uint32_t seed, const HeadlessHooks& hooks) {
    // On the heap: the record and its output buffer are a few kilobytes.
    auto io = std::make_unique<GameIo>();
    auto game = std::make_unique<GameState>();
    io->context = const_cast<HeadlessHooks*>(&hooks);
    io->read_key = read_key;
    io->write = hooks.write ? write : nullptr;
    io->end = end;
    io->turn_done = hooks.turn_done ? turn_done : nullptr;
    game->io = io.get();
    try {
        const int status = play_game(*game, seed);
        return GameResult{status, Ending::Victory};
    } catch (const GameEnded& ended) {
        // The game ends the process in only two ways: death (status 0) and
        // input that ran out during play.
        const Ending ending =
            ended.status == STATUS_INPUT_ENDED ? Ending::InputEnded : Ending::Death;
        return GameResult{ended.status, ending};
    }
}

}  // namespace delve::lab
