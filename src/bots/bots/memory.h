// What a player can work out from the screens seen so far: the hidden
// statistics follow from the items taken, the fights fought and the level
// messages; the exact energy is narrowed down from the gauge.
#pragma once

#include "bots/view.h"

namespace delve::bots {

struct Memory {
    bool started = false;
    bool new_floor = false;  // this screen is the first of a floor
    int floor = 0;
    int life = 0;
    int max_life = 9;
    int level = 0;
    int guard_paren = 4;
    int guard_amp = 2;
    int score = 0;
    int energy_low = ENERGY_FULL;  // the energy lies in [energy_low, energy_high]
    int energy_high = ENERGY_FULL;
    int fights = 0;
    // What the move just sent steps onto, and what the move before this
    // screen stepped onto: rock for a move the game did not take, which
    // resolved no turn.
    char stepping_onto = FLOOR;
    char stepped_onto = FLOOR;
    // What each move key ('1' + k) would have stepped onto from the screen
    // of the move just sent: the move may turn out to be another.
    char around[9] = {FLOOR, FLOOR, FLOOR, FLOOR, FLOOR, FLOOR, FLOOR, FLOOR, FLOOR};

    // Takes in a screen: applies what the previous move stepped onto, the
    // level messages and the gauge.
    void observe(const View& view);

    // Notes the move about to be sent.
    void note_move(const View& view, int key);

    // The game was sent `key`, not the move noted: it steps onto what that
    // key leads to (a move into rock resolves no turn, and changes nothing).
    void overrule(int key);
};

// The cell a move key leads to from the player's cell.
void move_target(const View& view, int key, int& x, int& y);

}  // namespace delve::bots
