#include "bots/memory.h"

#include <algorithm>

#include "input/movement.h"

namespace delve::bots {

void move_target(const View& view, int key, int& x, int& y) {
    const Step step = key_step(key);
    x = view.player_x + step.dx;
    y = view.player_y + step.dy;
}

void Memory::observe(const View& view) {
    if (!started) {
        started = true;
    } else if (stepping_onto != ROCK) {  // a move into rock resolved no turn
        const char g = stepping_onto;
        if (g == ':') {
            energy_low = energy_high = ENERGY_FULL;
        } else if (g != STAIRS) {
            --energy_low;
            --energy_high;
        }
        if (g == '!') ++max_life;
        if (g == ')') ++guard_paren;
        if (g == '&') ++guard_amp;
        if (is_monster(g)) {
            ++fights;
            score += g - MONSTER_FIRST + 1;
            energy_low -= 5;  // a fight takes 0 to 5 more
        }
    }
    for (int i = 0; i < view.level_messages; ++i) {
        ++level;
        max_life += level;
    }
    const EnergyRange gauge = gauge_range(view.energy_stars, view.energy_plus);
    energy_low = std::max(energy_low, gauge.low);
    energy_high = std::min(energy_high, gauge.high);
    if (energy_low > energy_high) {  // cannot happen if the moves were taken; trust the gauge
        energy_low = gauge.low;
        energy_high = gauge.high;
    }
    new_floor = view.floor != floor;
    floor = view.floor;
    life = view.life;
    stepped_onto = stepping_onto;
    stepping_onto = FLOOR;
}

void Memory::note_move(const View& view, int key) {
    // The player is never on the map's border of rock: every cell around is
    // on the map.
    for (int k = 0; k < 9; ++k) {
        int x = 0;
        int y = 0;
        move_target(view, '1' + k, x, y);
        around[k] = view.at(x, y);
    }
    stepping_onto = around[key - '1'];
}

void Memory::overrule(int key) {
    stepping_onto = around[key - '1'];
}

}  // namespace delve::bots
