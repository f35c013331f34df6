// What a bot may know of a game: exactly what the screen shows before a key
// is read. A view is built either from the printed text or, on the fast path,
// from the game's record; both give the same view for the same moment.
#pragma once

#include <cstddef>
#include <string_view>

#include "game/game_state.h"

namespace delve::bots {

// The lowest energy any screen can stand for: a fight takes at most 5 from 0,
// and the next step that costs energy ends the game.
constexpr int ENERGY_FLOOR = -5;

struct View {
    // The 22 printed rows, each 78 glyphs; the player's cell reads as floor
    // '.', which is what it holds once the player leaves it.
    const char (*map)[ROW_STRIDE] = nullptr;
    int player_x = 0;
    int player_y = 0;
    int floor = 0;
    int life = 0;
    int energy_stars = 0;     // '*' on the status line: full tens of energy
    bool energy_plus = true;  // the gauge ends with '+': more than five over the tens
    int level_messages = 0;   // "you gain level" lines since the previous screen

    char at(int x, int y) const { return map[y][x]; }
};

// The range of energy a gauge stands for, both ends included.
struct EnergyRange {
    int low;
    int high;
};
EnergyRange gauge_range(int stars, bool plus);

// Storage for a view read from text: the rows with the player's cell as floor.
struct ScreenRows {
    char rows[MAP_ROWS][ROW_STRIDE] = {};
};

// Reads the view from the text printed since the previous key read: any
// "you gain level" lines, the 22 map rows with one '@', and the status line.
// Returns false when the text is not such a screen.
bool parse_screen(std::string_view text, ScreenRows& storage, View& view);

// The same view from the record, as the screen would show it right now (the
// player's cell already floor). `level_messages` comes from the caller, who
// saw whether the last turn printed the message.
View view_of_state(const GameState& g, int level_messages);

// Whether two views show the same thing, map included.
bool same_view(const View& a, const View& b);

}  // namespace delve::bots
