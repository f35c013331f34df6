// What a bot works out from the screens matches the hidden record.
#include <gtest/gtest.h>

#include <string>

#include "bots/bot.h"
#include "bots/memory.h"
#include "bots/play.h"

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

}  // namespace
}  // namespace delve::bots
