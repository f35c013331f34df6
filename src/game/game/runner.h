// One way to run a game, whoever runs it: the console, a replay, the
// simulator, a test or a fuzzer. The rules end a game by calling die() or by
// running out of keys, from wherever they are; the runner is where that
// ending comes back to the caller, with how the game ended.
#pragma once

#include <cstdint>

#include "game/game_end.h"
#include "game/game_state.h"
#include "game/io.h"

namespace delve {

struct GameResult {
    GameEnd end;     // how the game ended: never Ending::None
    int status = 0;  // the exit status the game ends with
};

// Plays one whole game with the dice seeded with `seed`, keys from
// `io.keys`, output to `io.output` (if it has a writer) and `io.observer`
// told of every byte read and every turn done. `g` starts as a fresh record
// and is left holding the final state. An exception thrown by one of the
// caller's functions (to stop a game early) leaves through here untouched.
GameResult run_game(GameState& g, GameIo& io, std::uint32_t seed);

// A key source, output sink or observer function that calls a C++ callable,
// for callers that keep their state in a lambda. `f` must outlive the game.
template <typename Read>
KeySource key_source(Read& read) {
    return KeySource{const_cast<void*>(static_cast<const void*>(&read)),
                     [](void* context) { return (*static_cast<Read*>(context))(); }};
}
template <typename Write>
OutputSink output_sink(Write& write) {
    return OutputSink{const_cast<void*>(static_cast<const void*>(&write)),
                      [](void* context, const char* data, std::size_t size) {
                          (*static_cast<Write*>(context))(data, size);
                      }};
}

}  // namespace delve
