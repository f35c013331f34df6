/*
 * Checks that read_move takes keys from a scripted game until one names a legal step, moves the
 * player by it and prints nothing. Digits 1 to 9 step as on a keypad, with 5 standing still, and
 * key_for_step maps each step back to its digit. Other bytes and steps into ROCK are consumed and
 * skipped. When the keys run out, the game ends with the input-ended status.
 */
#include <gtest/gtest.h>

#include "input/movement.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

struct MoveCase {
    char key;
    int dx;
    int dy;
};

class MoveKey : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveKey, StepsAsOnAKeypad) {
    const MoveCase c = GetParam();
    testing::ScriptedGame game(std::string(1, c.key));
    game.fill_map(FLOOR);
    game.state.player_x = 30;
    game.state.player_y = 10;
    read_move(game.state);
    EXPECT_EQ(game.state.player_x, 30 + c.dx);
    EXPECT_EQ(game.state.player_y, 10 + c.dy);
    // The bots and the searches turn steps back into keys.
    EXPECT_EQ(key_for_step(c.dx, c.dy), c.key);
}

// Each case is named after its key, as key_1 to key_9.
INSTANTIATE_TEST_SUITE_P(NineKeys, MoveKey,
                         ::testing::Values(MoveCase{'1', -1, 1}, MoveCase{'2', 0, 1},
                                           MoveCase{'3', 1, 1}, MoveCase{'4', -1, 0},
                                           MoveCase{'5', 0, 0}, MoveCase{'6', 1, 0},
                                           MoveCase{'7', -1, -1}, MoveCase{'8', 0, -1},
                                           MoveCase{'9', 1, -1}),
                         [](const auto& row) { return std::string("key_") + row.param.key; });

// Keys that are not moves, and moves into rock, are passed over without a
// trace; the first legal move is taken.
TEST(Movement, IgnoresOtherKeysAndRock) {
    struct Case {
        const char* name;
        std::string keys;
        int keys_read;
        int x;
        int y;
    };
    // In "rock refused", '9' steps up-right into the rock at map[9][31] three times before '8'
    // moves to (30, 9); in the arrow case the escape, '[' and 'A' are three skipped keys, so four
    // keys are read.
    const Case cases[] = {
        {"letters and zero", "a0Z 6", 5, 31, 10},
        {"arrow key sequence", "\x1b[A8", 4, 30, 9},
        {"enter and control keys",
         "\r\n\x03\x7f"
         "2",
         5, 30, 11},
        {"high bytes",
         "\xe0\xff\x80"
         "4",
         4, 29, 10},
        {"rock refused", "9998", 4, 30, 9},
        {"rock then stay", "7775", 4, 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedGame game(c.keys);
        game.fill_map(FLOOR);
        // The map is indexed by row then column, so [9][31] is x 31, y 9.
        game.state.map[9][31] = ROCK;  // up-right of the player
        game.state.map[9][29] = ROCK;  // up-left
        game.state.player_x = 30;
        game.state.player_y = 10;
        read_move(game.state);
        EXPECT_EQ(game.keys_read(), static_cast<std::size_t>(c.keys_read));
        EXPECT_EQ(game.state.player_x, c.x);
        EXPECT_EQ(game.state.player_y, c.y);
        EXPECT_EQ(game.all_output(), "") << "moving prints nothing";
    }
}

TEST(Movement, AnyGlyphButRockIsAStep) {
    for (const char glyph : std::string(".#%!)&:AMZ")) {
        SCOPED_TRACE(glyph);
        testing::ScriptedGame game("6");
        // Everything is rock but the cell to the east, so only '6' can be taken, and it must be
        // taken for every glyph listed.
        game.fill_map(ROCK);
        game.state.map[10][31] = glyph;
        game.state.player_x = 30;
        game.state.player_y = 10;
        read_move(game.state);
        EXPECT_EQ(game.state.player_x, 31);
    }
}

TEST(Movement, EndOfInputEndsTheGameWithStatusOne) {
    // 'x' is skipped and both '9's hit rock, so no key is legal when the input ends.
    testing::ScriptedGame game("xx99");  // no legal move before the keys run out
    game.fill_map(FLOOR);
    game.state.map[9][31] = ROCK;
    game.state.player_x = 30;
    game.state.player_y = 10;
    try {
        read_move(game.state);
        FAIL() << "read_move returned";
    } catch (const testing::GameEnded& ended) {
        EXPECT_EQ(ended.status, STATUS_INPUT_ENDED);
    }
    EXPECT_EQ(game.all_output(), "");
}

}  // namespace
}  // namespace delve
