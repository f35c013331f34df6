// Keys that a terminal sends as several bytes are one key each, and none of
// them moves the player or passes a turn, whatever digits they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/keys.h"
#include "support/golden.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

struct Sequence {
    const char* key;
    const char* bytes;
};

// What xterm, VT220-style terminals, the Linux console, tmux and screen send.
const Sequence SEQUENCES[] = {
    {"Up", "\x1b[A"},
    {"Down", "\x1b[B"},
    {"Right (application mode)", "\x1bOC"},
    {"Left (application mode)", "\x1bOD"},
    {"Shift+Up", "\x1b[1;2A"},
    {"Alt+Left", "\x1b[1;3D"},
    {"Ctrl+Right", "\x1b[1;5C"},
    {"Ctrl+Shift+Down", "\x1b[1;6B"},
    {"Home (xterm)", "\x1b[H"},
    {"End (xterm)", "\x1b[F"},
    {"Home (application mode)", "\x1bOH"},
    {"Home (VT220, tmux, screen)", "\x1b[1~"},
    {"Insert", "\x1b[2~"},
    {"Delete", "\x1b[3~"},
    {"End (VT220, tmux, screen)", "\x1b[4~"},
    {"Page Up", "\x1b[5~"},
    {"Page Down", "\x1b[6~"},
    {"Home (rxvt)", "\x1b[7~"},
    {"End (rxvt)", "\x1b[8~"},
    {"Ctrl+Page Up", "\x1b[5;5~"},
    {"F1 (xterm)", "\x1bOP"},
    {"F4 (xterm)", "\x1bOS"},
    {"F1 (Linux console)", "\x1b[[A"},
    {"F5 (Linux console)", "\x1b[[E"},
    {"F5", "\x1b[15~"},
    {"F6", "\x1b[17~"},
    {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},
    {"F10", "\x1b[21~"},
    {"F11", "\x1b[23~"},
    {"F12", "\x1b[24~"},
    {"Shift+F1 (xterm)", "\x1b[1;2P"},
    {"Ctrl+F5", "\x1b[15;5~"},
    {"Shift+F12 (rxvt)", "\x1b[24$"},
    {"keypad 5, Num Lock off (xterm)", "\x1b[E"},
    {"keypad 5, Num Lock off (Linux console, tmux)", "\x1b[G"},
    {"keypad 0 (application mode)", "\x1bOp"},
    {"keypad 1 (application mode)", "\x1bOq"},
    {"keypad 5 (application mode)", "\x1bOu"},
    {"keypad 9 (application mode)", "\x1bOy"},
    {"keypad Enter (application mode)", "\x1bOM"},
    {"keypad * (application mode)", "\x1bOj"},
    {"focus in", "\x1b[I"},
    {"a private mode answer", "\x1b[?1;2c"},
    {"a thousand parameters", nullptr},  // built below
};

std::string bytes_of(const Sequence& s) {
    if (s.bytes != nullptr) return s.bytes;
    return "\x1b[" + std::string(1000, '5') + "~";
}

// The golden winning game, with a key sequence sent between every two of
// its moves: the game must print the same bytes and end the same way. (The
// key that closes the victory comes right after the last move.)
TEST(Keys, NoSequenceMovesThePlayerOrPassesATurn) {
    const std::string keys = testing::golden_file("victory.keys");
    const std::string expected = testing::golden_file("victory.out");
    ASSERT_FALSE(keys.empty());
    for (const Sequence& s : SEQUENCES) {
        SCOPED_TRACE(s.key);
        const std::string sequence = bytes_of(s);
        std::string mixed;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0 && i + 1 < keys.size()) mixed += sequence;
            mixed += keys[i];
        }
        testing::ScriptedGame game(mixed);
        const GameResult result = game.run(123);
        EXPECT_EQ(result.end.ending, Ending::Victory);
        EXPECT_EQ(result.status, keys.back());
        EXPECT_EQ(game.keys_read(), mixed.size());
        EXPECT_TRUE(game.output == expected) << "the transcript differs";
    }
}

// What follows ESC decides how many bytes make the key; the game sees one
// key, and the next key after it.
TEST(Keys, DecodesEachSequenceAsOneKey) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> keys;  // as decode_key gives them, to the end
    };
    const Case cases[] = {
        {"plain bytes", "5a\x7f", {'5', 'a', 0x7F, KEY_END}},
        {"Escape, then a digit of its own",
         "\x1b"
         "5",
         {KEY_ESCAPE, '5', KEY_END}},
        {"Escape twice", "\x1b\x1b[A6", {KEY_ESCAPE, KEY_ESCAPE, '6', KEY_END}},
        {"Page Up, then a digit", "\x1b[5~6", {KEY_ESCAPE, '6', KEY_END}},
        {"ESC O takes one byte, whatever it is", "\x1bO56", {KEY_ESCAPE, '6', KEY_END}},
        {"intermediates before the final byte", "\x1b[1 q7", {KEY_ESCAPE, '7', KEY_END}},
        {"a byte that cannot go on a sequence ends it",
         "\x1b[1\n9",
         {KEY_ESCAPE, '\n', '9', KEY_END}},
        {"input ending after ESC", "\x1b", {KEY_END}},
        {"input ending after ESC [", "\x1b[", {KEY_END}},
        {"input ending inside the parameters", "\x1b[15;", {KEY_END}},
        {"input ending after ESC O", "\x1bO", {KEY_END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScriptedGame game(c.bytes);
        std::vector<int> keys;
        for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(next_key(game.state));
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(game.keys_read(), c.bytes.size()) << "every byte is read, none twice";
    }
}

// During play a sequence is one key, however the input ends; the endings,
// which close on a key's first byte, are tested with the driver.
TEST(Keys, PlayReadsWholeKeysToTheEndOfInput) {
    struct Case {
        const char* what;
        std::string keys;
    };
    const Case cases[] = {
        {"a thousand parameters and no final byte", "\x1b[" + std::string(1000, '1')},
        {"Escape then 5 stays put: a turn",
         "\x1b"
         "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScriptedGame game(c.keys);
        const GameResult result = game.run(7);
        EXPECT_EQ(result.end.ending, Ending::InputEnded);
        EXPECT_EQ(result.status, STATUS_INPUT_ENDED);
        EXPECT_EQ(game.keys_read(), c.keys.size());
    }
    testing::ScriptedGame stay(
        "\x1b"
        "5");
    stay.run(7);
    EXPECT_EQ(stay.turns, 1) << "ESC then '5' is Escape, then a move";
    testing::ScriptedGame page_up("\x1b[5~");
    page_up.run(7);
    EXPECT_EQ(page_up.turns, 0) << "Page Up is no move";
}

}  // namespace
}  // namespace delve
