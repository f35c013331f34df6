// A bot that stops making progress is stopped and reported; the real bots
// never are.
#include <gtest/gtest.h>

#include <string>

#include "bots/bot.h"
#include "bots/memory.h"
#include "bots/play.h"
#include "lab/report/summary.h"
#include "lab/sim/run_games.h"

namespace delve::bots {
namespace {

// Presses a direction into rock, which the game ignores, forever.
class RockPusher : public Bot {
  public:
    int choose(const View& view) override {
        for (int key = '1'; key <= '9'; ++key) {
            int x = 0;
            int y = 0;
            move_target(view, key, x, y);
            if (view.at(x, y) == ROCK) return key;
        }
        return '0';  // no rock around: a key that is no move at all
    }
};

// Presses a key that is no move.
class WrongKeys : public Bot {
  public:
    int choose(const View&) override { return 'q'; }
};

// Steps back and forth between two cells: every move is taken, yet the
// game gets nowhere.
class Pacer : public Bot {
  public:
    int choose(const View& view) override {
        if (key_ != 0) {
            key_ = '0' + ('0' + 10 - key_);  // the opposite direction: 1 and 9, 4 and 6, ...
            return key_;
        }
        for (int key = '1'; key <= '9'; ++key) {
            int x = 0;
            int y = 0;
            move_target(view, key, x, y);
            const char g = view.at(x, y);
            if (key != '5' && (g == FLOOR || g == CORRIDOR)) {
                key_ = key;
                return key;
            }
        }
        return '5';
    }

  private:
    int key_ = 0;
};

template <typename B>
BotEntry entry(const char* name) {
    return BotEntry{name, "a test bot", [] { return std::unique_ptr<Bot>(std::make_unique<B>()); }};
}

TEST(Stall, IgnoredKeysStopTheGameAsStalled) {
    const BotEntry pushers[] = {entry<RockPusher>("rock"), entry<WrongKeys>("wrong")};
    for (const BotEntry& bot : pushers) {
        SCOPED_TRACE(bot.name);
        PlayOptions options;
        options.stall_keys = 50;
        std::string keys;
        const GameRecord r = play_one(bot, 7, options, &keys);
        EXPECT_EQ(r.end.ending, Ending::InputEnded);
        EXPECT_EQ(r.end.turns, 0);
        EXPECT_EQ(r.end.floor, 1);
        EXPECT_EQ(keys.size(), 50u);  // every key the game read, no more
    }
}

TEST(Stall, TurnsWithoutLeavingTheFloorStopTheGame) {
    PlayOptions options;
    options.stall_turns = 40;
    const GameRecord r = play_one(entry<Pacer>("pacer"), 11, options);
    EXPECT_EQ(r.end.ending, Ending::InputEnded);
    EXPECT_EQ(r.end.turns, 40);
    EXPECT_EQ(r.end.energy, ENERGY_FULL - 40);
}

TEST(Stall, APacerWithinTheLimitStarvesInstead) {
    const GameRecord r = play_one(entry<Pacer>("pacer"), 11, PlayOptions{});
    EXPECT_EQ(r.end.ending, Ending::Starvation);
    EXPECT_EQ(r.end.turns, ENERGY_FULL + 1);
}

TEST(Stall, StalledGamesAreCountedAndNamedInTheSummary) {
    lab::RunOptions options;
    options.play.stall_keys = 10;
    const std::vector<GameRecord> results =
        lab::run_games(entry<WrongKeys>("wrong"), 5, 3, options);
    const lab::Summary s = lab::summarize(results);
    EXPECT_EQ(s.stalled, 3);
    EXPECT_EQ(s.wins + s.deaths, 0);
    EXPECT_EQ(s.stalled_seeds, (std::vector<std::uint32_t>{5, 6, 7}));
}

TEST(Stall, TheBotsNeverStall) {
    for (const BotEntry* bot : bots()) {
        SCOPED_TRACE(bot->name);
        lab::RunOptions options;
        options.jobs = 2;
        const lab::Summary s = lab::summarize(lab::run_games(*bot, 50000, 600, options));
        EXPECT_EQ(s.stalled, 0) << "first stalled seed "
                                << (s.stalled_seeds.empty() ? 0 : s.stalled_seeds[0]);
        EXPECT_EQ(s.wins + s.deaths, 600);
    }
}

}  // namespace
}  // namespace delve::bots
