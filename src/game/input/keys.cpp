#include "input/keys.h"

namespace delve {

namespace {

constexpr int CSI_INTRODUCER = '[';  // ESC [: a control sequence
constexpr int SS3_INTRODUCER = 'O';  // ESC O: one more byte

bool is_parameter(int byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate(int byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool is_final(int byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// The next byte: one held back by the decoder, or one from the source (read
// with `read`, or `read_last` for the last), which the observer sees.
int next_byte(GameIo& io, int (*read)(void*)) {
    if (io.held_byte != KEY_END) {
        const int byte = io.held_byte;
        io.held_byte = KEY_END;
        return byte;
    }
    const int byte = read(io.keys.context);
    if (byte != KEY_END && io.observer.byte_read != nullptr) {
        io.observer.byte_read(io.observer.context, byte);
    }
    return byte;
}

int next_byte(GameIo& io) {
    return next_byte(io, io.keys.read);
}

}  // namespace

int decode_key(GameIo& io) {
    const int first = next_byte(io);
    if (first != KEY_ESCAPE) return first;
    int byte = next_byte(io);
    if (byte == KEY_END) return KEY_END;
    if (byte == SS3_INTRODUCER) return next_byte(io) == KEY_END ? KEY_END : KEY_ESCAPE;
    if (byte != CSI_INTRODUCER) {
        io.held_byte = byte;
        return KEY_ESCAPE;
    }
    // Parameters and intermediates are skipped as they come, however many.
    do {
        byte = next_byte(io);
    } while (is_parameter(byte));
    while (is_intermediate(byte)) byte = next_byte(io);
    if (byte == KEY_END) return KEY_END;
    if (!is_final(byte)) io.held_byte = byte;
    return KEY_ESCAPE;
}

int decode_closing_key(GameIo& io) {
    return next_byte(io, io.keys.read_last != nullptr ? io.keys.read_last : io.keys.read);
}

}  // namespace delve
