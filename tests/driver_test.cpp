#include <gtest/gtest.h>

#include "game/driver.h"
#include "support/golden.h"
#include "support/scripted_game.h"

namespace delve {
namespace {

std::string status_line(int floor, int life, int energy) {
    testing::ScriptedGame game;
    game.state.floor = floor;
    game.state.life = life;
    game.state.energy = energy;
    render_status(game.state);
    return game.all_output();
}

TEST(Screen, EnergyGauge) {
    struct Case {
        int energy;
        const char* gauge;
    };
    const Case cases[] = {
        {99, "*********+"}, {95, "*********-"}, {16, "*+"}, {10, "*-"}, {9, "+"},
        {6, "+"},           {5, "-"},           {0, "-"},   {-3, "-"},  {150, "***************-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        EXPECT_EQ(status_line(1, 9, c.energy), std::string("1F L9 E") + c.gauge + "\n");
    }
}

TEST(Screen, StatusShowsFloorAndLifeAsTheyAre) {
    EXPECT_EQ(status_line(25, 777, 99), "25F L777 E*********+\n");
    EXPECT_EQ(status_line(4, 0, 50), "4F L0 E*****-\n");
    EXPECT_EQ(status_line(10, -2147483647 - 1, 7), "10F L-2147483648 E+\n");
    // More energy than the game ever gives still draws every star: the line
    // is built in pieces then.
    EXPECT_EQ(status_line(-2147483647 - 1, 2147483647, 1006),
              "-2147483648F L2147483647 E" + std::string(100, '*') + "+\n");
}

TEST(Screen, DrawsThePlayerThenLeavesFloor) {
    for (const char under : std::string(" .#%!A:")) {
        SCOPED_TRACE(under);
        testing::ScriptedGame game;
        game.fill_map(ROCK);
        game.state.map[7][20] = 'Q';
        game.state.map[4][13] = under;
        render_screen(game.state);
        const std::string out = game.all_output();

        std::istringstream lines(out);
        std::string line;
        std::vector<std::string> rows;
        while (std::getline(lines, line)) rows.push_back(line);
        ASSERT_EQ(rows.size(), 23u);
        for (std::size_t y = 0; y < 22; ++y) EXPECT_EQ(rows[y].size(), 78u) << "row " << y;
        EXPECT_EQ(rows[4][13], '@');
        EXPECT_EQ(rows[7][20], 'Q');
        EXPECT_EQ(rows[22], "1F L9 E*********+");
        EXPECT_EQ(game.state.map[4][13], FLOOR) << "the player's cell is floor afterwards";
    }
}

// The first screen of any game: '@' at the start, whatever the generator put
// there, and the fresh statistics. The game then ends for want of keys.
TEST(Game, FirstScreenOfManySeeds) {
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        testing::ScriptedGame game;
        const GameResult result = game.run(seed);
        EXPECT_EQ(result.end.ending, Ending::InputEnded);
        EXPECT_EQ(result.status, STATUS_INPUT_ENDED);
        const std::string out = game.all_output();
        ASSERT_EQ(out.size(), 22u * 79u + 18u);
        EXPECT_EQ(out[4 * 79 + 13], '@');
        EXPECT_EQ(out.substr(std::size_t{22} * 79), "1F L9 E*********+\n");
        EXPECT_EQ(game.writes, 1) << "the screen is handed over in one piece";
    }
}

// Each screen reaches the writer in one piece, right before its key is read.
TEST(Game, OneWritePerScreenAndNothingPendingAtAKeyRead) {
    const std::string keys = testing::golden_file("victory.keys");
    ASSERT_FALSE(keys.empty());
    testing::ScriptedGame game(keys);
    const GameResult result = game.run(123);
    EXPECT_EQ(result.end.ending, Ending::Victory);
    EXPECT_EQ(result.status, keys.back());
    EXPECT_EQ(game.all_output(), testing::golden_file("victory.out"));
    // 458 screens; the victory line is written before the last key.
    EXPECT_EQ(game.writes, 459);
    EXPECT_EQ(game.output, game.all_output()) << "nothing left pending";
}

TEST(Game, VictoryWithNoKeyLeftEndsWithStatusZero) {
    std::string keys = testing::golden_file("victory.keys");
    keys.pop_back();
    testing::ScriptedGame game(keys);
    const GameResult result = game.run(123);
    EXPECT_EQ(result.end.ending, Ending::Victory);
    EXPECT_EQ(result.status, 0);
    const std::string out = game.all_output();
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "your score:0");
}

TEST(Game, DeathWithNoKeyLeftStillEndsWithStatusZero) {
    std::string keys = testing::golden_file("starvation.keys");
    keys.pop_back();
    testing::ScriptedGame game(keys);
    const GameResult result = game.run(2);
    EXPECT_EQ(result.end.ending, Ending::Starvation);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(game.all_output(), testing::golden_file("starvation.out"));
}

// The key that closes an ending is its first byte: nothing waits for a
// second one, so Escape closes at once, and what a key of several bytes sent
// after it is left unread. After a victory that byte is the exit status.
TEST(Game, AnEndingClosesOnTheFirstByteRead) {
    struct Case {
        const char* name;
        const char* ending;  // the golden game whose closing key is replaced
        std::uint32_t seed;
        std::string closing;  // sent after the game's last move
        int status;
    };
    const Case cases[] = {
        {"victory, Escape alone", "victory", 123, "\x1b", 27},
        {"victory, ESC [ and no final byte", "victory", 123, "\x1b[", 27},
        {"victory, Page Up", "victory", 123, "\x1b[5~", 27},
        {"victory, F1", "victory", 123, "\x1bOP", 27},
        {"victory, F5", "victory", 123, "\x1b[15~", 27},
        {"victory, input ending inside a sequence", "victory", 123, "\x1b[1", 27},
        {"victory, Alt+5 (Escape then a digit)", "victory", 123,
         "\x1b"
         "5",
         27},
        {"victory, a digit", "victory", 123, "9", '9'},
        {"starvation, Escape alone", "starvation", 2, "\x1b", 0},
        {"starvation, Page Up", "starvation", 2, "\x1b[5~", 0},
        {"fight, F1", "fight-death", 3, "\x1bOP", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The golden game's keys up to its ending: the shortest start of them
        // that reaches it.
        const std::string keys = testing::golden_file(std::string(c.ending) + ".keys");
        std::string moves;
        for (std::size_t n = 1; n <= keys.size() && moves.empty(); ++n) {
            testing::ScriptedGame prefix(keys.substr(0, n));
            if (prefix.run(c.seed).end.ending != Ending::InputEnded) moves = keys.substr(0, n);
        }
        ASSERT_FALSE(moves.empty());
        testing::ScriptedGame game(moves + c.closing);
        const GameResult result = game.run(c.seed);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.end.ending == Ending::Victory, std::string(c.ending) == "victory");
        EXPECT_EQ(game.keys_read(), moves.size() + 1) << "the closing key's first byte alone";
    }
}

// How each golden game ends, as the runner reports it; and a second game on
// the same record starts afresh rather than from where the first one ended.
TEST(Runner, ReportsHowEachGameEndedAndStartsEachGameAfresh) {
    struct Case {
        const char* name;
        std::uint32_t seed;
        Ending ending;
        int status;
        char killer;
    };
    const Case cases[] = {
        {"fight-death", 3, Ending::Fight, 0, 'B'},
        {"starvation", 2, Ending::Starvation, 0, 0},
        {"victory", 123, Ending::Victory, 120, 0},
        {"input-ends", 7, Ending::InputEnded, STATUS_INPUT_ENDED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keys = testing::golden_file(std::string(c.name) + ".keys");
        testing::ScriptedGame game(keys);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            game.set_keys(keys);
            game.output.clear();
            const GameResult result = game.run(c.seed);
            EXPECT_EQ(result.end.ending, c.ending);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.end.killer, c.killer);
            EXPECT_EQ(game.output, testing::golden_file(std::string(c.name) + ".out"));
        }
    }
}

}  // namespace
}  // namespace delve
