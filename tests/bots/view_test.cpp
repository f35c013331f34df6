// A bot's view: the same whether read from the printed screen or built from
// the record, and so are the bots' decisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bots/bot.h"
#include "bots/play.h"
#include "bots/view.h"
#include "game/driver.h"
#include "game/io.h"
#include "game/runner.h"

namespace delve::bots {
namespace {

// For every pair of energies, membership in the gauge's range must agree with having the same
// stars and plus. This forces the ranges to be contiguous and not to overlap.
TEST(Gauge, EachRangeHoldsExactlyTheEnergiesWithThatGauge) {
    for (int energy = ENERGY_FLOOR; energy <= ENERGY_FULL; ++energy) {
        SCOPED_TRACE(energy);
        const EnergyGauge gauge = energy_gauge(energy);
        const EnergyRange range = gauge_range(gauge.stars, gauge.plus);
        for (int other = ENERGY_FLOOR; other <= ENERGY_FULL; ++other) {
            const EnergyGauge other_gauge = energy_gauge(other);
            const bool same = other_gauge.stars == gauge.stars && other_gauge.plus == gauge.plus;
            EXPECT_EQ(same, other >= range.low && other <= range.high) << other;
        }
    }
}

TEST(Gauge, MatchesTheStatusLine) {
    struct Case {
        int energy;
        int stars;
        bool plus;
    };
    // Both 9 and 6 show a plus while 5 shows none, and 95 and 10 show none either. A negative
    // energy shows the same empty gauge as 0.
    const Case cases[] = {{99, 9, true},  {95, 9, false}, {16, 1, true},
                          {10, 1, false}, {9, 0, true},   {6, 0, true},
                          {5, 0, false},  {0, 0, false},  {-3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        const EnergyGauge gauge = energy_gauge(c.energy);
        EXPECT_EQ(gauge.stars, c.stars);
        EXPECT_EQ(gauge.plus, c.plus);
    }
}

// The screen holds no message lines: MAP_ROWS rows of MAP_COLS spaces with '@' at the player, then
// the status line, each row ending in a newline.
std::string blank_screen(int player_x, int player_y, const std::string& status) {
    std::string text;
    for (int y = 0; y < MAP_ROWS; ++y) {
        std::string row(MAP_COLS, ' ');
        if (y == player_y) row[static_cast<std::size_t>(player_x)] = '@';
        text += row + "\n";
    }
    return text + status + "\n";
}

TEST(ParseScreen, ReadsMessagesMapAndStatus) {
    ScreenRows rows;
    View view;
    // The status line gives floor 7, life "-0" (read as 0), and three stars with a plus.
    const std::string text = "you gain level\n" + blank_screen(13, 4, "7F L-0 E***+");
    // A negative life never reaches a screen; the parser still reads the sign.
    ASSERT_TRUE(parse_screen(text, rows, view));
    EXPECT_EQ(view.level_messages, 1);
    EXPECT_EQ(view.player_x, 13);
    EXPECT_EQ(view.player_y, 4);
    // The cell under '@' reads as FLOOR in the view.
    EXPECT_EQ(view.at(13, 4), FLOOR);
    EXPECT_EQ(view.floor, 7);
    EXPECT_EQ(view.life, 0);
    EXPECT_EQ(view.energy_stars, 3);
    EXPECT_TRUE(view.energy_plus);
}

TEST(ParseScreen, RejectsWhatIsNotAScreen) {
    const std::string good = blank_screen(13, 4, "1F L9 E*********+");
    std::string short_row = good;
    // The first map row loses one character, so it falls short of MAP_COLS.
    short_row.erase(5, 1);
    std::string two_players = good;
    // MAP_COLS + 1 skips the first row and its newline, so this puts a second '@' at column 20 of
    // row 1.
    two_players[static_cast<std::size_t>(MAP_COLS + 1 + 20)] = '@';
    const std::string cases[] = {
        "",
        short_row,
        two_players,
        blank_screen(13, 4, "1F L9 E*********"),      // no end to the gauge
        blank_screen(13, 4, "1F L9 E*********+x"),    // something after it
        blank_screen(13, 4, "F L9 E+"),               // no floor number
        blank_screen(13, 4, "1F L9 E+") + "extra\n",  // more after the status line
        good.substr(0, good.size() - 1),              // the status line unfinished
    };
    for (const std::string& text : cases) {
        // Only the last 40 characters are traced, which is where the status line lies.
        SCOPED_TRACE(text.substr(text.size() > 40 ? text.size() - 40 : 0));
        ScreenRows rows;
        View view;
        EXPECT_FALSE(parse_screen(text, rows, view));
    }
    ScreenRows rows;
    View view;
    // The unaltered screen still parses, so each rejection above comes from its one change.
    EXPECT_TRUE(parse_screen(good, rows, view));
}

// Plays a game through the driver with screens printed, and at every key
// read compares the view parsed from the screen with the view built from
// the record. The keys come from a bot.
struct Comparer {
    GameState game;
    GameIo io;
    std::unique_ptr<Bot> bot;
    // `text` gathers everything the game printed since the last key was read.
    std::string text;
    ScreenRows rows;
    View last_view;
    int last_level = 0;
    // `move_pending` is set once a key is handed out and cleared by the turn_done observer.
    bool move_pending = false;
    int screens = 0;
    int level_screens = 0;
    int mismatches = 0;
};

// Thrown from inside the key callback to leave run_game once a screen fails to parse.
struct Over {};

int compare_and_choose(void* context) {
    Comparer& c = *static_cast<Comparer*>(context);
    // A key asked for before the last move finished a turn, or past FLOOR_LIMIT, comes after the
    // game has ended. It is answered with '5' without parsing.
    if (c.game.floor >= FLOOR_LIMIT || c.move_pending) return '5';  // an ending
    View printed;
    if (!parse_screen(c.text, c.rows, printed)) {
        ADD_FAILURE() << "not a screen:\n" << c.text;
        throw Over{};
    }
    // Clearing the text makes the next parse see only the next screen.
    c.text.clear();
    // The levels gained since the previous screen give the level-message count that the printed
    // screen should carry.
    const View built = view_of_state(c.game, c.game.level - c.last_level);
    c.last_level = c.game.level;
    ++c.screens;
    if (printed.level_messages > 0) ++c.level_screens;
    if (!same_view(printed, built)) ++c.mismatches;
    // The bot decides from the parsed screen, so the game follows what was printed.
    const int key = c.bot->choose(printed);
    c.move_pending = true;  // the bots only send moves the game takes
    return key;
}

TEST(View, ScreenAndRecordGiveTheSameViewOnEveryScreen) {
    int screens = 0;
    int level_screens = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        for (const char* name : {"planner", "runner", "scorer"}) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            Comparer c;
            c.bot = find_bot(name)->create();
            c.io.keys = KeySource{&c, compare_and_choose};
            c.io.output.context = &c;
            c.io.output.write = [](void* context, const char* data, std::size_t size) {
                static_cast<Comparer*>(context)->text.append(data, size);
            };
            c.io.observer.context = &c;
            c.io.observer.turn_done = [](void* context, const GameState&) {
                static_cast<Comparer*>(context)->move_pending = false;
            };
            try {
                // An unparsable screen escapes through Over, and the mismatch count is still
                // checked below.
                const GameResult result = run_game(c.game, c.io, seed);
                EXPECT_NE(result.end.ending, Ending::InputEnded);
            } catch (const Over&) {
            }
            EXPECT_EQ(c.mismatches, 0);
            screens += c.screens;
            level_screens += c.level_screens;
        }
    }
    EXPECT_GT(screens, 10000);
    // More than 100 screens carried a level message, so that part of the view was really tested.
    EXPECT_GT(level_screens, 100);  // the message is part of what was compared
}

// Each seed is played twice: from views built from the record, and from views parsed from printed
// screens. The key strings and end records must be identical.
TEST(View, EveryBotDecidesTheSameFromScreenAndFromRecord) {
    for (const BotEntry* bot : bots()) {
        for (std::uint32_t seed = 1000; seed < 1150; ++seed) {
            SCOPED_TRACE(std::string(bot->name) + " seed " + std::to_string(seed));
            PlayOptions fast;
            PlayOptions printed;
            printed.source = ViewSource::Screen;
            std::string fast_keys;
            std::string printed_keys;
            const GameRecord a = play_one(*bot, seed, fast, &fast_keys);
            const GameRecord b = play_one(*bot, seed, printed, &printed_keys);
            ASSERT_EQ(fast_keys, printed_keys);
            EXPECT_EQ(a.end, b.end);
            // More than 20 keys per game keeps the comparison from passing on trivially short
            // games.
            EXPECT_GT(fast_keys.size(), 20u);
        }
    }
}

}  // namespace
}  // namespace delve::bots
