// A game's screen for people watching an agent: the text the game prints
// for it, and a picture of it drawn with a bitmap font, a colour for each
// kind of glyph.
//
// The picture shows 24 lines of 78 characters: a message line (the "you
// gain level" that came before the map, or the ending after the last
// screen), the 22 rows of the map, and the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "env/batch.h"
#include "env/font_6x13.h"

namespace delve::env {

constexpr int SCREEN_LINES = MAP_ROWS + 2;  // the message line, the map, the status line
constexpr int FRAME_HEIGHT = SCREEN_LINES * FONT_HEIGHT;  // pixels
constexpr int FRAME_WIDTH = MAP_COLS * FONT_WIDTH;
constexpr std::size_t FRAME_BYTES = std::size_t{FRAME_HEIGHT} * FRAME_WIDTH * 3;  // RGB

// Game `i`'s screen as the game prints it: the "you gain level" lines that
// came before it, the map's rows and the status line, each with its line
// end; after the game's end, the ending the game printed after its last
// screen ("you died\n", or "your score:N" with no line end).
std::string screen_text(const Batch& batch, std::size_t i);

// What the game printed after game `i`'s last screen: its ending ("you
// died\n", or "your score:N"), or nothing while the game goes on.
std::string ending_text(const Batch& batch, std::size_t i);

// Draws game `i`'s screen into `frame`: FRAME_HEIGHT rows of FRAME_WIDTH
// pixels, three bytes (red, green, blue) a pixel, FRAME_BYTES in all.
void draw_frame(const Batch& batch, std::size_t i, std::uint8_t* frame);

}  // namespace delve::env
