#include "bots/routes.h"

#include <algorithm>

#include "bots/planning.h"

namespace delve::bots {

Route RouteSearch::best(const View& view, const grid::Terrain& terrain, int stairs, int energy,
                        std::span<const int> foods) {
    Route route;
    const int here = player_cell(view);
    // Nothing further than the energy lasts is of use.
    walk_.cheapest_small(view.map, std::span<const int>(&here, 1), terrain, false, energy + 1);

    // Foods reached in rounds: from the player, then from all foods
    // reached so far, each with a full stomach.
    meals_.clear();
    reached_.clear();
    for (const int food : foods) {
        const int c = walk_.at(food);
        if (c != grid::UNREACHED && energy_after_free_step(energy, c) >= 0) {
            Meal meal{food, {}};
            grid::append_path_to(walk_, food, meal.keys);
            meals_.push_back(std::move(meal));
            reached_.push_back(food);
        }
    }
    while (!reached_.empty()) {
        rounds_.cheapest_small(view.map, reached_, terrain, false, ENERGY_FULL + 1);
        const std::size_t known = reached_.size();
        for (const int food : foods) {
            if (std::find(reached_.begin(), reached_.end(), food) != reached_.end()) continue;
            const int c = rounds_.at(food);
            if (c == grid::UNREACHED || energy_after_free_step(ENERGY_FULL, c) < 0) continue;
            // The food it was reached from: follow the parents back.
            int origin = food;
            while (rounds_.parent[static_cast<std::size_t>(origin)] >= 0) {
                origin = rounds_.parent[static_cast<std::size_t>(origin)];
            }
            const auto source = std::find_if(meals_.begin(), meals_.end(),
                                             [origin](const Meal& m) { return m.cell == origin; });
            Meal meal{food, source->keys};
            grid::append_path_to(rounds_, food, meal.keys);
            meals_.push_back(std::move(meal));
            reached_.push_back(food);
        }
        if (reached_.size() == known) break;
    }

    // The best last meal, or none.
    int best_arrival = -1;
    const Meal* best_meal = nullptr;
    const int direct = walk_.at(stairs);
    if (direct != grid::UNREACHED && energy_after_free_step(energy, direct) >= 0) {
        best_arrival = energy_after_free_step(energy, direct);
    }
    if (!meals_.empty()) {
        // Only a meal nearer the stairs than a full stomach lasts, and
        // one that arrives with more than the way without it, counts.
        const int limit = ENERGY_FULL - std::max(best_arrival, 0);
        to_stairs_.cheapest_small(view.map, std::span<const int>(&stairs, 1), terrain, true, limit);
    }
    for (const Meal& meal : meals_) {
        const int c = to_stairs_.at(meal.cell);
        if (c > ENERGY_FULL + 1) continue;  // unreached, or beyond a full stomach
        const int arrival = energy_after_free_step(ENERGY_FULL, c);
        if (arrival > best_arrival) {
            best_arrival = arrival;
            best_meal = &meal;
        }
    }
    if (best_arrival < 0) return route;
    if (best_meal == nullptr) {
        grid::append_path_to(walk_, stairs, route.keys);
    } else {
        route.keys = best_meal->keys;
        grid::append_path_back(to_stairs_, best_meal->cell, route.keys);
    }
    route.arrival = best_arrival;
    return route;
}

void RouteSearch::cheapest(const View& view, const grid::Terrain& terrain, int stairs,
                           std::vector<int>& keys) {
    const int here = player_cell(view);
    walk_.cheapest_small(view.map, std::span<const int>(&here, 1), terrain);
    if (walk_.at(stairs) != grid::UNREACHED) grid::append_path_to(walk_, stairs, keys);
}

}  // namespace delve::bots
