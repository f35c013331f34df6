// A game whose keys come from a script and whose output is kept, for tests.
// Its ending throws GameEnded instead of ending the process.
#pragma once

#include <string>

#include "game/game_state.h"
#include "game/io.h"

namespace delve::testing {

struct GameEnded {
    int status;
};

class ScriptedGame {
  public:
    explicit ScriptedGame(std::string keys = "") : keys_(std::move(keys)) {
        io_.context = this;
        io_.read_key = [](void* self) { return static_cast<ScriptedGame*>(self)->next(); };
        io_.write = [](void* self, const char* data, std::size_t size) {
            auto* game = static_cast<ScriptedGame*>(self);
            game->output.append(data, size);
            ++game->writes;
        };
        io_.end = [](void*, int status) { throw GameEnded{status}; };
        state.io = &io_;
    }
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    // Output so far, including what is still pending.
    std::string all_output() const { return output + std::string(io_.buffer, io_.pending); }
    // Keys the game has read so far.
    std::size_t keys_read() const { return position_; }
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
