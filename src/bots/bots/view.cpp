/*
 * Builds a bot's View in one of two ways, by parsing the text the game printed or by copying the
 * game's own record, and compares two views field by field and map row by row. parse_screen takes
 * lines off the front of the text in a fixed order: any level lines, then MAP_ROWS rows copied
 * into the caller's ScreenRows with the player's '@' turned to floor, then the status line, which
 * must end the text. The view's map then points into that storage, so the storage must outlive the
 * view. gauge_range turns a status gauge into the energy interval it covers.
 */
#include "bots/view.h"

#include <cstring>

#include "game/driver.h"
#include "game/texts.h"

namespace delve::bots {

// For example, 3 stars with '+' gives 36 to 39, 3 stars with '-' gives 30 to 35, and 0 stars with
// '+' gives 6 to 9; only 0 stars with '-' reaches below zero, down to ENERGY_FLOOR.
EnergyRange gauge_range(int stars, bool plus) {
    if (stars == 0 && !plus) return {ENERGY_FLOOR, 5};
    const int base = 10 * stars;
    return plus ? EnergyRange{base + 6, base + 9} : EnergyRange{base, base + 5};
}

namespace {

// Takes the next line (without its end) off the front of `text`.
bool next_line(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find('\n');
    // A last line with no '\n' is not taken, so the status line must end with one or parse_screen
    // fails.
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// A decimal integer, maybe negative, at the front of `text`.
bool take_int(std::string_view& text, int& value) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    long long n = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        n = n * 10 + (text.front() - '0');
        // The bound lets the magnitude of the lowest int through; a longer run of digits fails
        // instead of overflowing n.
        if (n > 0x7FFFFFFFLL + 1) return false;
        text.remove_prefix(1);
    }
    value = static_cast<int>(negative ? -n : n);
    return true;
}

bool parse_status(std::string_view line, View& view) {
    // The line reads as the floor, "F L", the life, " E", the stars, then one mark; for example
    // "4F L12 E***+" gives floor 4, life 12, 3 stars and plus.
    if (!take_int(line, view.floor) || line.substr(0, 3) != "F L") return false;
    line.remove_prefix(3);
    if (!take_int(line, view.life) || line.substr(0, 2) != " E") return false;
    line.remove_prefix(2);
    view.energy_stars = 0;
    while (!line.empty() && line.front() == '*') {
        ++view.energy_stars;
        line.remove_prefix(1);
    }
    // Nothing may follow the mark; any other tail rejects the line.
    if (line == "+") {
        view.energy_plus = true;
    } else if (line == "-") {
        view.energy_plus = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool parse_screen(std::string_view text, ScreenRows& storage, View& view) {
    std::string_view line;
    view.level_messages = 0;
    for (;;) {
        if (!next_line(text, line)) return false;
        // The first line that is not a level line is already taken as map row 0, which is why the
        // row loop reads a new line only for y > 0.
        if (line != LEVEL_LINE) break;
        ++view.level_messages;
    }
    int players = 0;
    for (int y = 0; y < MAP_ROWS; ++y) {
        if (y > 0 && !next_line(text, line)) return false;
        if (line.size() != static_cast<std::size_t>(MAP_COLS)) return false;
        char* row = storage.rows[y];
        std::memcpy(row, line.data(), static_cast<std::size_t>(MAP_COLS));
        row[MAP_COLS] = '\0';
        for (int x = 0; x < MAP_COLS; ++x) {
            // Every '@' is counted and turned to floor; the last one sets the position, and any
            // count but one rejects the screen below.
            if (row[x] != PLAYER) continue;
            ++players;
            view.player_x = x;
            view.player_y = y;
            row[x] = FLOOR;
        }
    }
    if (players != 1) return false;
    if (!next_line(text, line) || !parse_status(line, view)) return false;
    // Any text after the status line rejects the screen.
    if (!text.empty()) return false;
    // On failure the view's other fields may already be overwritten; map is set only here, once
    // the whole screen has passed.
    view.map = storage.rows;
    return true;
}

View view_of_state(const GameState& g, int level_messages) {
    View view;
    view.map = g.map;
    view.player_x = g.player_x;
    view.player_y = g.player_y;
    const StatusLine status = status_line(g);
    view.floor = status.floor;
    view.life = status.life;
    view.energy_stars = status.energy.stars;
    view.energy_plus = status.energy.plus;
    view.level_messages = level_messages;
    return view;
}

// Rows are compared by content, not by pointer, so a parsed view and one built from the record can
// match; the NUL after each row is not compared.
bool same_view(const View& a, const View& b) {
    if (a.player_x != b.player_x || a.player_y != b.player_y || a.floor != b.floor ||
        a.life != b.life || a.energy_stars != b.energy_stars || a.energy_plus != b.energy_plus ||
        a.level_messages != b.level_messages) {
        return false;
    }
    for (int y = 0; y < MAP_ROWS; ++y) {
        if (std::memcmp(a.map[y], b.map[y], static_cast<std::size_t>(MAP_COLS)) != 0) return false;
    }
    return true;
}

}  // namespace delve::bots
