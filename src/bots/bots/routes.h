// The way across a floor that arrives at the stairs with the most energy:
// from the player, over a terrain, eating on the way as often as that helps.
#pragma once

#include <span>
#include <vector>

#include "bots/view.h"
#include "grid/paths.h"

namespace delve::bots {

struct Route {
    std::vector<int> keys;  // from the player's cell to the stairs
    int arrival = -1;       // energy left on reaching the stairs, at worst; -1: no way
};

class RouteSearch {
  public:
    // The way from the player's cell to `stairs` over `terrain`, starting
    // with `energy`, that leaves the most energy on arrival. The way may
    // stop to eat at any of `foods`, as often as that helps: the step onto a
    // meal costs nothing and refills to ENERGY_FULL, and so does the step
    // onto the stairs cost nothing. Every other step costs what the terrain
    // says, in energy.
    Route best(const View& view, const grid::Terrain& terrain, int stairs, int energy,
               std::span<const int> foods);

    // Appends to `keys` the cheapest way over `terrain` to `stairs`,
    // whatever the energy; nothing when there is no way.
    void cheapest(const View& view, const grid::Terrain& terrain, int stairs,
                  std::vector<int>& keys);

  private:
    struct Meal {
        int cell;
        std::vector<int> keys;  // from the player to this food
    };

    grid::PathMap walk_;       // from the player
    grid::PathMap rounds_;     // from the foods reached so far, on a full stomach
    grid::PathMap to_stairs_;  // from every cell to the stairs
    std::vector<Meal> meals_;  // the foods in reach, and the way to each
    std::vector<int> reached_;
};

}  // namespace delve::bots
