/*
 * Buffers the game's output in the GameIo record and hands it to the sink in one piece, right
 * before a key is read or the game ends. With no writer set, put_bytes drops its bytes. put_bytes,
 * reserve_output, put_line and put_int append to the buffer. next_key, closing_key and end_game
 * all flush first, so everything printed reaches the sink before the game blocks or unwinds.
 */
#include "game/io.h"

#include "input/keys.h"

#include <cstring>

namespace delve {

void put_bytes(GameState& g, const char* data, std::size_t size) {
    GameIo& io = *g.io;
    if (io.output.write == nullptr) return;
    // A piece that does not fit flushes what is pending first; a piece larger than the whole
    // buffer then goes straight to the writer, unbuffered.
    if (io.pending + size > OUTPUT_CAPACITY) {
        flush_output(g);
        if (size > OUTPUT_CAPACITY) {
            io.output.write(io.output.context, data, size);
            return;
        }
    }
    std::memcpy(io.buffer + io.pending, data, size);
    io.pending += size;
}

char* reserve_output(GameState& g, std::size_t size) {
    GameIo& io = *g.io;
    if (io.pending + size > OUTPUT_CAPACITY) flush_output(g);
    char* at = io.buffer + io.pending;
    io.pending += size;
    return at;
}

void put_line(GameState& g, std::string_view text) {
    put_bytes(g, text.data(), text.size());
    put_bytes(g, "\n", 1);
}

char* format_int(char* out, int value) {
    char digits[INT_TEXT_MAX];
    char* end = digits + sizeof digits;
    char* p = end;
    // Work in the negative range so that INT_MIN needs no special case.
    int n = value < 0 ? value : -value;
    do {
        *--p = static_cast<char>('0' - n % 10);
        n /= 10;
    } while (n != 0);
    if (value < 0) *--p = '-';
    const auto size = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, size);
    return out + size;
}

void put_int(GameState& g, int value) {
    char text[INT_TEXT_MAX];
    put_bytes(g, text, static_cast<std::size_t>(format_int(text, value) - text));
}

void flush_output(GameState& g) {
    GameIo& io = *g.io;
    if (io.pending == 0) return;
    const std::size_t size = io.pending;
    // Cleared before writing, so a writer that throws leaves nothing to be sent twice.
    io.pending = 0;
    io.output.write(io.output.context, io.buffer, size);
}

int next_key(GameState& g) {
    flush_output(g);
    return decode_key(*g.io);
}

int closing_key(GameState& g) {
    flush_output(g);
    return decode_closing_key(*g.io);
}

void end_game(GameState& g, int status) {
    flush_output(g);
    throw GameOver{status};
}

}  // namespace delve
