// A detour from a plan: the items and easy fights near the way that the
// energy spare before the plan's next meal (or before the stairs) pays for,
// and the way back to where the plan goes on.
//
// A detour is worked out when a plan is made and goes on after each fight it
// takes, turns later; what it needs then is handed over as a Detour.
#pragma once

#include <array>
#include <vector>

#include "bots/odds.h"
#include "bots/view.h"
#include "grid/paths.h"

namespace delve::bots {

// What a detour leads back to.
struct Detour {
    int goal = -1;                // the plan's next meal, or the stairs; -1: none
    bool goal_is_stairs = false;  // else food
    std::vector<int> after_goal;  // the plan's keys after the goal
    grid::PathMap to_goal;        // the way back to the goal from every cell, see back_from

    // Takes the goal from the plan in `keys`, walked from the player's
    // cell: its first food or the stairs, unless a fight comes first.
    // Answers whether there is a goal.
    bool aim(const View& view, const std::vector<int>& keys);
    // Works out the way back to the goal from every cell whose way costs at
    // most `spare` (dearer ones are left unreached or dearer than they are).
    void measure_ways_back(const View& view, int spare);
    // The cost from cell `c` back to the goal, the step onto the goal
    // included: food other than the goal, and the stairs, end a way.
    int back_from(const View& view, int c) const;
};

// The search for a detour's targets: the nearest first, by the energy the
// way costs (a step 1, a fight FIGHT_COST).
class TargetSearch {
  public:
    // The nearest item, or fight with a rank that `easy` allows, from `from`
    // whose way there and back to the detour's goal costs at most `left`
    // and whose way there costs less than `reach`; -1 when there is none.
    // Leaves out the cells in `chosen` and answers the way's cost in `cost`.
    // A way ends at a fight and passes no food and no stairs.
    int nearest(const View& view, const Detour& detour, int from, int left, int reach,
                const std::array<bool, RANKS>& easy, const std::vector<int>& chosen, int& cost);
    // Appends the keys of the way that `nearest` found from `from` to `to`.
    void append_way(int from, int to, std::vector<int>& keys);

  private:
    // Costs, the way back, and which cells this search has seen, told apart
    // by a stamp so that nothing is cleared between searches.
    std::vector<int> cost_to_ = std::vector<int>(grid::GRID_CELLS);
    std::vector<int> came_from_ = std::vector<int>(grid::GRID_CELLS);
    std::vector<unsigned> seen_ = std::vector<unsigned>(grid::GRID_CELLS);
    unsigned stamp_ = 0;
    std::array<std::vector<int>, FIGHT_COST + 1> buckets_;  // one per cost, in a ring
    std::vector<int> path_;
};

}  // namespace delve::bots
