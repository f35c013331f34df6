// The seam between a game and the world: where its keys come from, where its
// output goes and how it ends. The game's code only sees this record; the
// console layer, the lab's replays and the simulator each fill it in.
#pragma once

#include <cstddef>

#include "game/game_state.h"

namespace delve {

constexpr int KEY_END = -1;                    // input has ended: no key will come
constexpr int STATUS_INPUT_ENDED = 1;          // exit status when input ends during play
constexpr std::size_t OUTPUT_CAPACITY = 4096;  // more than a screen and its messages

struct GameIo {
    void* context = nullptr;  // handed back to each function below

    // Blocks for the next key and returns its code, 0 to 255, or KEY_END.
    int (*read_key)(void* context) = nullptr;

    // Takes all pending output in one piece, right before a key is read.
    // When null, output is neither formatted nor kept: tools that read the
    // game's state directly skip the cost of drawing screens nobody reads.
    void (*write)(void* context, const char* data, std::size_t size) = nullptr;

    // Ends the game with an exit status and must not return: the console ends
    // the process, a tool playing many games unwinds back to its own loop.
    void (*end)(void* context, int status) = nullptr;

    // Called after every turn that the rules resolved without ending the
    // game, with the state right after the turn's resolution; may be null.
    // Recordings take their check values here.
    void (*turn_done)(void* context, const GameState& g) = nullptr;

    // Output not yet handed to `write`.
    std::size_t pending = 0;
    char buffer[OUTPUT_CAPACITY] = {};
};

// Whether output is being formatted at all.
inline bool has_output(const GameState& g) {
    return g.io->write != nullptr;
}

// Appends bytes to the pending output.
void put_bytes(GameState& g, const char* data, std::size_t size);
// Makes room for `size` bytes of pending output (at most OUTPUT_CAPACITY)
// and returns where they go; the caller writes exactly `size` bytes there.
char* reserve_output(GameState& g, std::size_t size);
// Appends a string and a line end, as `puts` does.
void put_line(GameState& g, const char* text);
// Appends a decimal integer, as `printf("%d")` does.
void put_int(GameState& g, int value);

// Hands pending output to the writer.
void flush_output(GameState& g);

// Flushes pending output, then blocks for the next key.
int next_key(GameState& g);

// Ends the game with the status; never returns.
[[noreturn]] void end_game(GameState& g, int status);

}  // namespace delve
