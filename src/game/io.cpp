/*
 * Buffers the game's output in its GameIo record and hands it to the writer in one piece.
 * put_bytes, put_line and put_int append to the buffer, and flush_output empties it. next_key and
 * end_game flush before they block or end, so each screen reaches the writer before the game waits
 * for a key or stops.
 */
#include "game/io.h"

#include <cstdlib>
#include <cstring>

namespace delve {

void put_bytes(GameState& g, const char* data, std::size_t size) {
    GameIo& io = *g.io;
    if (io.write == nullptr) return;
    // Example: with 4000 bytes pending, 200 more first flush the 4000 and then go into the buffer.
    // A piece larger than OUTPUT_CAPACITY goes straight to write after the flush.
    if (io.pending + size > OUTPUT_CAPACITY) {
        flush_output(g);
        if (size > OUTPUT_CAPACITY) {
            io.write(io.context, data, size);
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

void put_line(GameState& g, const char* text) {
    put_bytes(g, text, std::strlen(text));
    put_bytes(g, "\n", 1);
}

void put_int(GameState& g, int value) {
    char digits[12];  // a sign and ten digits
    char* end = digits + sizeof digits;
    char* p = end;
    // Work in the negative range so that INT_MIN needs no special case.
    int n = value < 0 ? value : -value;
    // Example: 305 gives n = -305, and -305 % 10 is -5, so '0' - (-5) is '5'. Then come '0' and
    // '3', filled in from the right.
    do {
        *--p = static_cast<char>('0' - n % 10);
        n /= 10;
    } while (n != 0);
    if (value < 0) *--p = '-';
    put_bytes(g, p, static_cast<std::size_t>(end - p));
}

void flush_output(GameState& g) {
    GameIo& io = *g.io;
    if (io.pending == 0) return;
    const std::size_t size = io.pending;
    // The count is cleared before the writer runs, and the buffer is handed over as it stands.
    io.pending = 0;
    io.write(io.context, io.buffer, size);
}

int next_key(GameState& g) {
    // Flushing first lets the player see everything drawn so far before the read blocks.
    flush_output(g);
    return g.io->read_key(g.io->context);
}

void end_game(GameState& g, int status) {
    flush_output(g);
    g.io->end(g.io->context, status);
    std::abort();  // an `end` that returns breaks its contract
}

}  // namespace delve
