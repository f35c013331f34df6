// Floors built by hand for tests: rows of glyphs with rock all around them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"

namespace delve::testing {

// A record whose map holds `rows` from (1, 1) on, rock everywhere else; '@'
// is the player, on floor. The floor is the last one, so that the stairs
// are the way out of the game, and the dice are seeded.
inline std::unique_ptr<GameState> floor_of(const std::vector<std::string>& rows) {
    auto g = std::make_unique<GameState>();
    for (auto& row : g->map) {
        for (int x = 0; x < MAP_COLS; ++x) row[x] = ROCK;
    }
    int y = 1;
    for (const std::string& row : rows) {
        int x = 1;
        for (const char glyph : row) {
            if (glyph == PLAYER) {
                g->player_x = x;
                g->player_y = y;
                cell(*g, x, y) = FLOOR;
            } else {
                cell(*g, x, y) = glyph;
            }
            ++x;
        }
        ++y;
    }
    g->floor = 25;
    g->rng_state = 12345;
    return g;
}

// A table's case named by its `name`, for INSTANTIATE_TEST_SUITE_P.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

}  // namespace delve::testing
