// A game whose keys come from a script and whose output is kept, for tests
// of the game's parts: they call the parts on `state` directly, and an ending
// reaches them as the GameOver that run_game would catch. Whole games go
// through run_game.
#pragma once

#include <string>

#include "game/game_state.h"
#include "game/io.h"
#include "game/runner.h"

namespace delve::testing {

using GameEnded = GameOver;

class ScriptedGame {
  public:
    explicit ScriptedGame(std::string keys = "") : keys_(std::move(keys)) {
        io_.keys.context = this;
        io_.keys.read = [](void* self) { return static_cast<ScriptedGame*>(self)->next(); };
        io_.output.context = this;
        io_.output.write = [](void* self, const char* data, std::size_t size) {
            auto* game = static_cast<ScriptedGame*>(self);
            game->output.append(data, size);
            ++game->writes;
        };
        io_.observer.context = this;
        io_.observer.turn_done = [](void* self, const GameState&) {
            ++static_cast<ScriptedGame*>(self)->turns;
        };
        state.io = &io_;
    }
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    // Output so far, including what is still pending.
    std::string all_output() const { return output + std::string(io_.buffer, io_.pending); }
    // Plays a whole game from `seed` with the keys, as every caller does.
    GameResult run(std::uint32_t seed) { return run_game(state, io_, seed); }
    // Keys the game has read so far.
    std::size_t keys_read() const { return position_; }
    std::string keys_read_text() const { return keys_.substr(0, position_); }
    void set_keys(std::string keys) {
        keys_ = std::move(keys);
        position_ = 0;
    }
    // Fills the whole map with one glyph, keeping the rock border.
    void fill_map(char glyph) {
        for (int y = 0; y < MAP_ROWS; ++y) {
            for (int x = 0; x < MAP_COLS; ++x) {
                const bool border = x == 0 || y == 0 || x == MAP_COLS - 1 || y == MAP_ROWS - 1;
                state.map[y][x] = border ? ROCK : glyph;
            }
        }
    }

    GameState state;
    std::string output;
    int writes = 0;
    int turns = 0;  // turns resolved

  private:
    int next() {
        if (position_ >= keys_.size()) return KEY_END;
        return static_cast<unsigned char>(keys_[position_++]);
    }

    GameIo io_;
    std::string keys_;
    std::size_t position_ = 0;
};

}  // namespace delve::testing
