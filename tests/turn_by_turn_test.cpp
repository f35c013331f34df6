// A game played key by key with play_key is the game the driver plays with
// the same keys: the same turns, the same state, the same ending.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "game/turn_by_turn.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

TEST(PlayKey, PlaysAsTheGameDoes) {
    // Keys of every kind, moves into rock and stays among them, played by
    // the game and by play_key.
    for (const std::uint32_t seed : {3u, 42u, 2026u}) {
        SCOPED_TRACE(seed);
        std::string keys;
        std::uint32_t r = seed;
        for (int k = 0; k < 3000; ++k) {
            r = r * 1103515245u + 12345u;
            const char* const alphabet = "1234567896666x0";
            keys += alphabet[(r >> 16) % 15];
        }
        testing::ScriptedGame game(keys);
        const GameResult ended = game.run(seed);

        auto g = std::make_unique<GameState>(seed_start(seed));
        SilentIo silent;
        g->io = &silent.io;
        TurnResult last = TurnResult::Played;
        int turns = 0;  // as the driver counts them: every turn resolved but a fatal one
        std::size_t k = 0;
        while (k < keys.size() && (last == TurnResult::Played || last == TurnResult::Descended ||
                                   last == TurnResult::Refused)) {
            last = play_key(*g, keys[k++]);
            if (last != TurnResult::Refused && last != TurnResult::Died) ++turns;
        }
        ASSERT_TRUE(last == TurnResult::Died || last == TurnResult::Won);
        EXPECT_EQ(last == TurnResult::Won, ended.end.ending == Ending::Victory);
        EXPECT_EQ(turns, game.turns);
        const GameState& real = game.state;
        EXPECT_EQ(g->rng_state, real.rng_state);
        EXPECT_EQ(g->floor, real.floor);
        EXPECT_EQ(g->life, real.life);
        EXPECT_EQ(g->energy, real.energy);
        EXPECT_EQ(g->max_life, real.max_life);
        EXPECT_EQ(g->score, real.score);
        EXPECT_EQ(g->player_x, real.player_x);
        EXPECT_EQ(g->player_y, real.player_y);
        for (int y = 0; y < MAP_ROWS; ++y) {
            EXPECT_EQ(std::string(g->map[y], MAP_COLS), std::string(real.map[y], MAP_COLS));
        }
    }
}

}  // namespace
}  // namespace delve
