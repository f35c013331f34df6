#include "env/screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "game/driver.h"
#include "game/texts.h"

namespace delve::env {

namespace {

// The message line: the ending once the game is over, else the level line
// when one came before this screen, else nothing.
std::string message_of(const Batch& batch, std::size_t i) {
    switch (static_cast<Ending>(batch.ending[i])) {
        case Ending::Victory:
            return std::string(SCORE_TEXT) + std::to_string(batch.score[i]);
        case Ending::Starvation:
        case Ending::Fight:
            return std::string(DEATH_LINE);
        case Ending::None:
        case Ending::InputEnded:  // never a batch's: its games run out of no keys
            break;
    }
    return batch.level_messages[i] > 0 ? std::string(LEVEL_LINE) : std::string();
}

// Appends the status line, its line end included, from the numbers it shows.
void append_status(const Batch& batch, std::size_t i, std::string& text) {
    const std::int32_t* status = batch.status.data() + i * STATUS_FIELDS;
    const StatusLine shown{
        status[STATUS_FLOOR], status[STATUS_LIFE],
        EnergyGauge{status[STATUS_ENERGY_TENS], status[STATUS_ENERGY_PLUS] != 0}};
    format_status(shown, [&text](const char* data, std::size_t size) { text.append(data, size); });
}

// ---- The picture ----

using Rgb = std::array<std::uint8_t, 3>;

// The colours: a glyph's kind on the map, and the text of the other lines.
constexpr Rgb BACKGROUND{0, 0, 0};
constexpr Rgb TEXT{220, 220, 220};
constexpr Rgb FLOOR_COLOUR{140, 140, 140};
constexpr Rgb CORRIDOR_COLOUR{176, 120, 64};
constexpr Rgb STAIRS_COLOUR{64, 224, 96};
constexpr Rgb ITEM_COLOUR{240, 200, 48};
constexpr Rgb MONSTER_COLOUR{232, 64, 64};
constexpr Rgb PLAYER_COLOUR{96, 200, 255};

Rgb colour_on_map(unsigned char c) {
    if (c >= MONSTER_FIRST && c <= MONSTER_LAST) return MONSTER_COLOUR;
    if (std::string_view(ITEM_GLYPHS).find(static_cast<char>(c)) != std::string_view::npos) {
        return ITEM_COLOUR;
    }
    switch (c) {
        case FLOOR:
            return FLOOR_COLOUR;
        case CORRIDOR:
            return CORRIDOR_COLOUR;
        case STAIRS:
            return STAIRS_COLOUR;
        case PLAYER:
            return PLAYER_COLOUR;
        default:
            return TEXT;
    }
}

constexpr std::size_t CELL_ROW_BYTES = std::size_t{FONT_WIDTH} * 3;

// Every byte's glyph drawn once in its colour, a cell of pixels, and
// whether it is blank (all background): a line of the picture is then its
// rows cleared, and the cells that are not blank copied in, row by row. Most
// cells are rock, and clearing a row costs less than copying it. Bytes the
// font lacks are drawn as blanks.
constexpr int GLYPHS = FONT_LAST - FONT_FIRST + 1;

struct Tiles {
    std::uint8_t cells[GLYPHS][FONT_HEIGHT][CELL_ROW_BYTES];  // the font's glyphs, in order
    std::uint8_t tile[256];  // each byte's glyph in `cells`; BLANK: nothing to draw
};
constexpr std::uint8_t BLANK = 0xFF;

Tiles make_tiles(bool map) {
    Tiles tiles{};
    std::memset(tiles.tile, BLANK, sizeof tiles.tile);
    for (int c = FONT_FIRST; c <= FONT_LAST; ++c) {
        const Rgb ink = map ? colour_on_map(static_cast<unsigned char>(c)) : TEXT;
        const int index = c - FONT_FIRST;
        bool blank = true;
        for (int y = 0; y < FONT_HEIGHT; ++y) {
            const std::uint8_t bits = FONT_ROWS[index][y];
            blank = blank && bits == 0;
            for (int x = 0; x < FONT_WIDTH; ++x) {
                const bool on = ((bits >> (FONT_WIDTH - 1 - x)) & 1) != 0;
                const Rgb& pixel = on ? ink : BACKGROUND;
                std::memcpy(&tiles.cells[index][y][static_cast<std::size_t>(x) * 3], pixel.data(),
                            3);
            }
        }
        if (!blank) tiles.tile[c] = static_cast<std::uint8_t>(index);
    }
    return tiles;
}

const Tiles& map_tiles() {
    static const Tiles tiles = make_tiles(true);
    return tiles;
}

const Tiles& text_tiles() {
    static const Tiles tiles = make_tiles(false);
    return tiles;
}

constexpr std::size_t FRAME_ROW_BYTES = std::size_t{FRAME_WIDTH} * 3;

// Draws one line of up to 78 characters (the rest blank) at line `line` of
// the picture.
void draw_line(const Tiles& tiles, const unsigned char* text, std::size_t length, int line,
               std::uint8_t* frame) {
    // The cells that are not blank: where they are, and their glyphs.
    std::uint8_t at[MAP_COLS];
    std::uint8_t glyph[MAP_COLS];
    std::size_t shown = 0;
    const std::size_t cells = std::min<std::size_t>(length, MAP_COLS);
    for (std::size_t x = 0; x < cells; ++x) {
        const std::uint8_t tile = tiles.tile[text[x]];
        if (tile == BLANK) continue;
        at[shown] = static_cast<std::uint8_t>(x);
        glyph[shown] = tile;
        ++shown;
    }
    std::uint8_t* const out =
        frame + static_cast<std::size_t>(line) * FONT_HEIGHT * FRAME_ROW_BYTES;
    static_assert(BACKGROUND[0] == 0 && BACKGROUND[1] == 0 && BACKGROUND[2] == 0);
    std::memset(out, 0, FONT_HEIGHT * FRAME_ROW_BYTES);  // the line's rows, while in the cache
    for (int y = 0; y < FONT_HEIGHT; ++y) {
        std::uint8_t* row = out + static_cast<std::size_t>(y) * FRAME_ROW_BYTES;
        for (std::size_t k = 0; k < shown; ++k) {
            std::memcpy(row + at[k] * CELL_ROW_BYTES, tiles.cells[glyph[k]][y], CELL_ROW_BYTES);
        }
    }
}

}  // namespace

std::string screen_text(const Batch& batch, std::size_t i) {
    std::string text;
    text.reserve(std::size_t{MAP_ROWS} * (MAP_COLS + 1) + 64);
    const bool ended = batch.ending[i] != static_cast<std::uint8_t>(Ending::None);
    for (int k = 0; !ended && k < batch.level_messages[i]; ++k) {
        text += LEVEL_LINE;
        text += '\n';
    }
    const std::uint8_t* map = batch.map.data() + i * MAP_CELLS;
    for (int y = 0; y < MAP_ROWS; ++y) {
        text.append(
            reinterpret_cast<const char*>(map) + std::size_t{static_cast<unsigned>(y)} * MAP_COLS,
            MAP_COLS);
        text += '\n';
    }
    append_status(batch, i, text);
    return text + ending_text(batch, i);
}

std::string ending_text(const Batch& batch, std::size_t i) {
    switch (static_cast<Ending>(batch.ending[i])) {
        case Ending::Victory:
            return message_of(batch, i);  // the game prints no line end after it
        case Ending::Starvation:
        case Ending::Fight:
            return message_of(batch, i) + '\n';
        case Ending::None:
        case Ending::InputEnded:  // never a batch's: its games run out of no keys
            break;
    }
    return "";
}

void draw_frame(const Batch& batch, std::size_t i, std::uint8_t* frame) {
    const std::string message = message_of(batch, i);
    const auto* text = reinterpret_cast<const unsigned char*>(message.data());
    draw_line(text_tiles(), text, message.size(), 0, frame);
    const std::uint8_t* map = batch.map.data() + i * MAP_CELLS;
    for (int y = 0; y < MAP_ROWS; ++y) {
        draw_line(map_tiles(), map + std::size_t{static_cast<unsigned>(y)} * MAP_COLS, MAP_COLS,
                  y + 1, frame);
    }
    std::string status;
    append_status(batch, i, status);
    status.pop_back();  // the line end
    draw_line(text_tiles(), reinterpret_cast<const unsigned char*>(status.data()), status.size(),
              SCREEN_LINES - 1, frame);
}

}  // namespace delve::env
