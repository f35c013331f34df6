// Keys, not bytes: a terminal sends some keys as several bytes (Page Up is
// ESC [ 5 ~, F5 is ESC [ 1 5 ~, keypad keys with Num Lock off are ESC O x
// or ESC [ x ~), and the digits inside must never move the player. Every
// platform and every kind of input goes through this one decoder, so a game
// stays a function of its seed and the bytes it was sent.
#pragma once

#include "game/io.h"

namespace delve {

constexpr int KEY_ESCAPE = 0x1B;

// Reads one key from the key source: a plain byte is a key; a control
// sequence is one key, whose code is ESC's, and never a move:
//   ESC [ {0x30-0x3F} {0x20-0x2F} one final byte 0x40-0x7E
//   ESC O one byte
// ESC followed by anything else is ESC alone, and that next byte is the next
// key. A byte that cannot go on a sequence after ESC [ ends it, and is the
// next key. Input that ends inside a sequence gives KEY_END.
int decode_key(GameIo& io);

// Reads the key that closes an ending, which is the player's last: its first
// byte alone, so that Escape closes at once rather than waiting for a byte
// that may never come. The source's `read_last` reads it when there is one,
// and drops the rest of a key of several bytes. KEY_END when input has ended.
int decode_closing_key(GameIo& io);

}  // namespace delve
