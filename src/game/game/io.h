// The seam between a game and the world: where its keys come from, where its
// output goes, and who watches it. The game's code only sees this record; a
// caller fills in the three parts and hands them to run_game (game/runner.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "game/game_state.h"

namespace delve {

constexpr int KEY_END = -1;                    // input has ended: no key will come
constexpr int STATUS_INPUT_ENDED = 1;          // exit status when input ends during play
constexpr std::size_t OUTPUT_CAPACITY = 4096;  // more than a screen and its messages

// Where the keys come from: the bytes a keyboard, a pipe, a file or a bot
// sends, one at a time.
struct KeySource {
    void* context = nullptr;  // handed back to `read`
    // Blocks for the next byte and returns it, 0 to 255, or KEY_END.
    int (*read)(void* context) = nullptr;
    // Optional: reads the byte that closes an ending, as `read` does, and
    // then drops the rest of that key if it sent several bytes and they have
    // already arrived (the "[5~" of Page Up), so that none of it is left for
    // whoever reads this input next, a shell. Without it, `read` serves.
    int (*read_last)(void* context) = nullptr;
};

// Where the output goes. Without a writer, output is neither formatted nor
// kept: tools that read the game's state directly skip the cost of drawing
// screens nobody reads.
struct OutputSink {
    void* context = nullptr;  // handed back to `write`
    // Takes all pending output in one piece, right before a key is read.
    void (*write)(void* context, const char* data, std::size_t size) = nullptr;
};

// Who watches the game. Either function may be null.
struct GameObserver {
    void* context = nullptr;  // handed back to each function below
    // Every byte read from the key source, right after it was read.
    void (*byte_read)(void* context, int byte) = nullptr;
    // After every turn the rules resolved without ending the game, with the
    // state right after the turn's resolution. Recordings take their check
    // values here.
    void (*turn_done)(void* context, const GameState& g) = nullptr;
};

struct GameIo {
    KeySource keys;
    OutputSink output;
    GameObserver observer;

    // A byte the key decoder read ahead and has not yet given out, or KEY_END.
    int held_byte = KEY_END;

    // The turns the driver has begun to resolve, the one that ended the game
    // included; run_game counts from 0.
    int turns = 0;

    // Output not yet handed to the sink.
    std::size_t pending = 0;
    char buffer[OUTPUT_CAPACITY];  // not cleared: only bytes below `pending` are read
};

// Thrown by end_game and caught by run_game, which alone unwinds an ending.
struct GameOver {
    int status;
};

// Whether output is being formatted at all.
inline bool has_output(const GameState& g) {
    return g.io->output.write != nullptr;
}

// Appends bytes to the pending output.
void put_bytes(GameState& g, const char* data, std::size_t size);
// Makes room for `size` bytes of pending output (at most OUTPUT_CAPACITY)
// and returns where they go; the caller writes exactly `size` bytes there.
char* reserve_output(GameState& g, std::size_t size);
// Appends a string and a line end, as `puts` does.
void put_line(GameState& g, std::string_view text);
// Appends a decimal integer, as `printf("%d")` does.
void put_int(GameState& g, int value);
// Writes a decimal integer at `out`, at most INT_TEXT_MAX characters, and
// returns the end of what it wrote.
constexpr std::size_t INT_TEXT_MAX = 11;  // a sign and ten digits
char* format_int(char* out, int value);

// Hands pending output to the sink.
void flush_output(GameState& g);

// Flushes pending output, then blocks for the next key: one key, however
// many bytes it sends (input/keys.h).
int next_key(GameState& g);

// Flushes pending output, then blocks for the key that closes an ending:
// its first byte closes it, whatever key it begins (input/keys.h).
int closing_key(GameState& g);

// Tells the observer that a turn is done.
inline void report_turn(GameState& g) {
    const GameObserver& watch = g.io->observer;
    if (watch.turn_done != nullptr) watch.turn_done(watch.context, g);
}

// Ends the game with the status; never returns. Wherever it is called from,
// the game unwinds to run_game, which hands the ending to its caller.
[[noreturn]] void end_game(GameState& g, int status);

}  // namespace delve
