// What a bot works out from the screens matches the hidden record.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "bots/bot.h"
#include "bots/memory.h"
#include "bots/play.h"
#include "game/turn_by_turn.h"

namespace delve::bots {
namespace {

TEST(Memory, InfersTheHiddenStatisticsAndBoundsTheEnergy) {
    int checks = 0;
    int fights = 0;
    int exact_energy = 0;
    for (const char* name : {"planner", "runner", "scorer"}) {
        for (std::uint32_t seed = 1; seed <= 80; ++seed) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            Memory memory;
            int failures = 0;
            play_one(*find_bot(name), seed, PlayOptions{}, nullptr,
                     [&](const View& view, int key, const GameState& g) {
                         memory.observe(view);
                         ++checks;
                         const bool right =
                             memory.max_life == g.max_life && memory.level == g.level &&
                             memory.guard_paren == g.guard_paren &&
                             memory.guard_amp == g.guard_amp && memory.score == g.score &&
                             memory.life == g.life && memory.floor == g.floor &&
                             g.energy >= memory.energy_low && g.energy <= memory.energy_high;
                         if (!right && failures++ == 0) {
                             ADD_FAILURE() << "turn " << checks << ": max_life " << memory.max_life
                                           << "/" << g.max_life << " level " << memory.level << "/"
                                           << g.level << " guards " << memory.guard_paren << ","
                                           << memory.guard_amp << "/" << g.guard_paren << ","
                                           << g.guard_amp << " score " << memory.score << "/"
                                           << g.score << " energy [" << memory.energy_low << ", "
                                           << memory.energy_high << "]/" << g.energy;
                         }
                         if (memory.energy_low == memory.energy_high) ++exact_energy;
                         memory.note_move(view, key);
                     });
            fights += memory.fights;
        }
    }
    EXPECT_GT(checks, 50000);
    EXPECT_GT(fights, 1000);              // fights, level gains and items were part of it
    EXPECT_GT(exact_energy, checks / 4);  // and the energy is often known exactly
}

// Whether the memory agrees with the record: the statistics exactly, the
// energy within its bounds.
bool knows(const Memory& memory, const GameState& g) {
    return memory.max_life == g.max_life && memory.level == g.level &&
           memory.guard_paren == g.guard_paren && memory.guard_amp == g.guard_amp &&
           memory.score == g.score && memory.life == g.life && memory.floor == g.floor &&
           g.energy >= memory.energy_low && g.energy <= memory.energy_high;
}

// Each bot plays with another player at its side, who sends a key of his own
// (rock included) one time in four; the bot and a memory of its own are
// told, each time, of the key the game was sent instead of the one chosen.
// They keep track of the game as when the bot plays alone, and the bot
// never sends a key the game ignores.
TEST(Memory, FollowsTheStepsAnotherPlayerTakes) {
    int checks = 0;
    int overruled = 0;
    int refused = 0;
    int descents = 0;
    for (const char* name : {"planner", "runner", "scorer"}) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            std::mt19937 other(seed);
            GameState g = seed_start(seed);
            SilentIo silent;
            g.io = &silent.io;
            const std::unique_ptr<Bot> bot = find_bot(name)->create();
            Memory memory;
            int level = g.level;
            TurnResult result = TurnResult::Played;
            for (int step = 0; step < 3000; ++step) {
                cell(g, g.player_x, g.player_y) = FLOOR;  // as the screen leaves it
                const View view =
                    view_of_state(g, result == TurnResult::Refused ? 0 : g.level - level);
                level = g.level;
                memory.observe(view);
                ++checks;
                if (!knows(memory, g)) {
                    ADD_FAILURE() << "step " << step << ": max_life " << memory.max_life << "/"
                                  << g.max_life << " level " << memory.level << "/" << g.level
                                  << " guards " << memory.guard_paren << "," << memory.guard_amp
                                  << "/" << g.guard_paren << "," << g.guard_amp << " score "
                                  << memory.score << "/" << g.score << " life " << memory.life
                                  << "/" << g.life << " floor " << memory.floor << "/" << g.floor
                                  << " energy [" << memory.energy_low << ", " << memory.energy_high
                                  << "]/" << g.energy;
                    break;
                }
                const int chosen = bot->choose(view);
                memory.note_move(view, chosen);
                int key = chosen;
                if (other() % 4 == 0) key = '1' + static_cast<int>(other() % 9);
                if (key != chosen) {
                    ++overruled;
                    bot->overrule(key);
                    memory.overrule(key);
                }
                const int floor = g.floor;
                result = play_key(g, key);
                if (result == TurnResult::Refused) {
                    ASSERT_NE(key, chosen) << "the bot sent a key the game ignores";
                    ++refused;
                }
                if (g.floor != floor) ++descents;
                if (result == TurnResult::Won || result == TurnResult::Died) break;
            }
        }
    }
    EXPECT_GT(checks, 20000);
    EXPECT_GT(overruled, checks / 6);  // the other player took many steps, some into rock
    EXPECT_GT(refused, 500);
    EXPECT_GT(descents, 400);  // and the bots still went down the floors
}

}  // namespace
}  // namespace delve::bots
