// planner: plans each floor for the energy it leaves with. It finds the
// meals that bring it to the stairs with the most energy, rests next to
// food and before hard fights while the rest costs nothing that counts,
// takes the items that the way to its next meal leaves room for, and fights
// through monsters when the way around costs more than the fight is worth.
#include <algorithm>
#include <array>
#include <vector>

#include "input/movement.h"
#include "lab/sim/bot.h"
#include "lab/sim/planning.h"

namespace delve::sim {

namespace {

// A fight takes one step and at most this much more energy.
constexpr int FIGHT_ENERGY = 5;
// The cost of entering a monster, in energy, for the searches.
constexpr int MONSTER_COST = 1 + FIGHT_ENERGY;
// The limits on a fight's chance of death for each way the planner weighs,
// from no fight at all to any fight.
constexpr std::array<double, 5> TIER_DEATH_LIMITS = {-1.0, 1e-4, 1e-2, 0.1, 1.0};
// Energy kept for the next floor when no meal lies ahead: above it, a step
// hardly changes the chance of leaving the next floor.
constexpr int KEEP_FOR_NEXT_FLOOR = 75;
// The highest chance of death of a fight taken for its experience.
constexpr double GROWTH_DEATH_LIMIT = 1e-3;
// With this much life a fight is a small part of it (a fight costs at most
// 69): growing further is not worth its time.
constexpr int LIFE_PLENTY = 100;
// How far a detour looks for its next target: the chain of targets may
// go further, one near target after another.
constexpr int DETOUR_REACH = 8;
// Resting before a fight is worth it from this chance of death on.
constexpr double REST_BEFORE_FIGHT = 1e-3;

// The chance that a fresh floor can be left with this much energy at its
// start, through the meals and the fights on the way, in steps of 5. It was
// measured over the 179,202 floors of 20,000 games of this bot: at each
// floor's first screen, the least energy with which plan_route finds a way
// to the stairs with every monster allowed (each fight at its worst cost).
constexpr std::array<double, 21> LEAVING_CHANCE = {
    0.37675, 0.69116, 0.90936, 0.96066, 0.96869, 0.96992, 0.97378,
    0.97760, 0.98728, 0.99066, 0.99181, 0.99285, 0.99413, 0.99828,
    0.99956, 0.99988, 0.99992, 0.99992, 0.99993, 0.99993, 0.99998};

double leaving_chance(int energy) {
    if (energy < 0) return 0.0;
    if (energy >= 100) return LEAVING_CHANCE.back();
    const auto step = static_cast<std::size_t>(energy / 5);
    const double share = (energy % 5) / 5.0;
    return LEAVING_CHANCE[step] * (1.0 - share) + LEAVING_CHANCE[step + 1] * share;
}

struct Route {
    std::vector<int> keys;
    int arrival = -1;    // energy left on reaching the stairs, at worst; -1: no way
    double death = 1.0;  // the chance that one of its fights kills
};

class Planner : public Bot {
  public:
    int choose(const View& view) override {
        memory_.observe(view);
        const char last = memory_.stepped_onto;
        if (memory_.new_floor) start_floor(view);
        // After a fight taken for its experience the way on is known; after
        // one on the way to the stairs, life and energy may call for another.
        const bool grown = is_monster(last) && growing_ && !memory_.new_floor;
        if (grown) {
            if (!growth_chain(view)) make_plan(view);
        } else if (memory_.new_floor || is_monster(last) || next_ >= plan_.size()) {
            make_plan(view);
        }
        const int key = next_key(view);
        memory_.note_move(view, key);
        return key;
    }

  private:
    void start_floor(const View& view) {
        stairs_ = find_stairs(view);
        last_floor_ = view.floor + FLOOR_STEP >= FLOOR_LIMIT;
    }

    // The next key: a rest while it costs nothing that counts, else the
    // plan's next step.
    int next_key(const View& view) {
        if (next_ >= plan_.size()) return '5';
        const int key = plan_[next_];
        int x = 0;
        int y = 0;
        move_target(view, key, x, y);
        const char target = view.at(x, y);
        if (memory_.life < memory_.max_life) {
            if (target == ':' && memory_.energy_low >= 1) return '5';
            if (is_monster(target) && spare_energy(view) >= 1 &&
                fights_.death_chance(target - MONSTER_FIRST, memory_.life, memory_.guard_paren,
                                     memory_.guard_amp) > REST_BEFORE_FIGHT) {
                return '5';
            }
        }
        ++next_;
        return key;
    }

    // Energy the rest of the plan leaves unused before its next meal, or on
    // the last floor before the stairs: what a rest or a detour may spend.
    int spare_energy(const View& view) const {
        int cost = 0;
        int spare = 0;
        follow(view, plan_, next_, [&](std::size_t, int, char g) {
            if (g == ':' || g == STAIRS) {
                spare = g == ':' || last_floor_ ? memory_.energy_low - cost : 0;
                return false;
            }
            cost += is_monster(g) ? MONSTER_COST : 1;
            return true;
        });
        return spare;
    }

    // Walks `keys` from their `from`-th on, starting at the player's cell,
    // and calls visit(index of the key, cell, glyph) for each cell stepped
    // onto, while it answers true.
    template <typename Visit>
    static void follow(const View& view, const std::vector<int>& keys, std::size_t from,
                       Visit visit) {
        int x = view.player_x;
        int y = view.player_y;
        for (std::size_t i = from; i < keys.size(); ++i) {
            const Step step = key_step(keys[i]);
            x += step.dx;
            y += step.dy;
            if (!visit(i, grid::cell_index(x, y), view.at(x, y))) return;
        }
    }

    grid::Terrain terrain_for(double death_limit) {
        if (death_limit < 0) return peaceful_terrain();
        return fight_terrain(peaceful_terrain(), fights_, memory_,
                             [death_limit](int, double death) {
                                 return death <= death_limit ? MONSTER_COST : AVOIDED;
                             });
    }

    void make_plan(const View& view) {
        plan_.clear();
        next_ = 0;
        if (stairs_ < 0) return;
        find_cells(view, ':', foods_);
        Route best = plan_route(view, terrain_for(TIER_DEATH_LIMITS.front()));
        // The ways with fights are weighed only when the way without them
        // leaves the next floor in doubt and fighting could shorten it.
        const bool doubt = last_floor_ ? best.arrival < 0 : best.arrival < KEEP_FOR_NEXT_FLOOR;
        if (doubt) {
            Route any = plan_route(view, terrain_for(TIER_DEATH_LIMITS.back()));
            if (any.arrival > best.arrival || (last_floor_ && any.arrival >= 0)) {
                if (route_value(any) > route_value(best)) best = std::move(any);
                for (std::size_t t = 1; t + 1 < TIER_DEATH_LIMITS.size(); ++t) {
                    Route route = plan_route(view, terrain_for(TIER_DEATH_LIMITS[t]));
                    if (route.arrival >= 0 && route_value(route) > route_value(best)) {
                        best = std::move(route);
                    }
                }
            }
        }
        if (best.arrival < 0) {
            // No way leaves the floor for sure: the cheapest way, whatever it costs.
            const int here = player_cell(view);
            walk_.cheapest_small(view.map, std::span<const int>(&here, 1), terrain_for(1.0));
            if (walk_.at(stairs_) != grid::UNREACHED) grid::append_path_to(walk_, stairs_, plan_);
            return;
        }
        plan_ = std::move(best.keys);
        if (!last_floor_ && memory_.life < LIFE_PLENTY) detour(view);
    }

    double route_value(const Route& route) const {
        if (route.arrival < 0) return -1.0;
        return (1.0 - route.death) * (last_floor_ ? 1.0 : leaving_chance(route.arrival));
    }

    static bool is_item(char g) { return g == '!' || g == ')' || g == '&'; }

    // Spends the energy the plan leaves spare on the items and easy fights
    // it has room for, nearest first: before a meal that energy would be
    // lost anyway. The plan then goes on from its next meal (or the stairs)
    // as before.
    void detour(const View& view) {
        // The plan's next meal, or the stairs, and the energy to spare.
        goal_ = -1;
        growing_ = false;
        follow(view, plan_, 0, [&](std::size_t i, int c, char g) {
            if (is_monster(g)) return false;  // the fight comes first
            if (g != ':' && g != STAIRS) return true;
            goal_ = c;
            goal_is_stairs_ = g == STAIRS;
            after_goal_.assign(plan_.begin() + static_cast<std::ptrdiff_t>(i + 1), plan_.end());
            return false;
        });
        if (goal_ < 0) return;
        const int spare = spare_for_goal();
        if (spare <= 0) return;
        grid::Terrain back = peaceful_terrain();
        back.set(':', grid::Pass::Stop);
        // A way back dearer than the spare energy is of no use. Fights on
        // the way only open the map further, so the costs found stay true
        // or become too high, never too low.
        to_goal_.cheapest_small(view.map, std::span<const int>(&goal_, 1), back, true, spare + 1);
        std::vector<int> route = plan_;
        if (!growth_chain(view)) plan_ = std::move(route);
    }

    // The cost from a cell to the goal, passing through the cell: the
    // stairs and food other than the goal are ends, not ways.
    int way_back(const View& view, int c) const {
        const char g = view.at(grid::index_x(c), grid::index_y(c));
        if (c != goal_ && (g == STAIRS || g == ':')) return grid::UNREACHED;
        return to_goal_.at(c);
    }

    // The nearest item or easy fight from `from` whose way there and back to
    // the goal costs at most `left`, or -1; `cost` is the way there, and
    // came_from_ leads back from it. A search by cost that leaves out every
    // cell from which no such target can be reached: the way on from a cell
    // and back to the goal costs at least its own way there and back.
    int nearest_target(const View& view, int from, int left, const std::array<bool, RANKS>& easy,
                       const std::vector<int>& chosen, int& cost) {
        ++stamp_;
        if (stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0u);
            stamp_ = 1;
        }
        for (auto& bucket : buckets_) bucket.clear();
        const char* cells = grid::flat(view.map);
        const auto reach = [&](int c, int d, int before) {
            seen_[static_cast<std::size_t>(c)] = stamp_;
            cost_to_[static_cast<std::size_t>(c)] = d;
            came_from_[static_cast<std::size_t>(c)] = before;
            buckets_[static_cast<std::size_t>(d) % buckets_.size()].push_back(c);
        };
        reach(from, 0, -1);
        std::size_t waiting = 1;
        const int reach_limit = std::min(left, DETOUR_REACH);
        for (int d = 0; waiting > 0 && d < reach_limit; ++d) {
            auto& bucket = buckets_[static_cast<std::size_t>(d) % buckets_.size()];
            for (std::size_t i = 0; i < bucket.size(); ++i) {
                const int c = bucket[i];
                --waiting;
                if (cost_to_[static_cast<std::size_t>(c)] != d) continue;
                const char g = cells[c];
                const bool fight = is_monster(g);
                if (c != from && (fight || is_item(g)) &&
                    std::find(chosen.begin(), chosen.end(), c) == chosen.end()) {
                    // After a fight the monster's cell is floor: the way
                    // back starts from the cells around it.
                    int back = grid::UNREACHED;
                    if (fight) {
                        for (const int offset : grid::NEIGHBOURS)
                            back = std::min(back, way_back(view, c + offset));
                        if (back != grid::UNREACHED) back += 1;
                    } else {
                        back = to_goal_.at(c);
                    }
                    // The goal's own step is free: food and the stairs cost nothing.
                    if (back != grid::UNREACHED && d + back - 1 <= left) {
                        cost = d;
                        return c;
                    }
                }
                if (fight && c != from) continue;  // a fight ends a way
                const int back = way_back(view, c);
                if (c != from && (back == grid::UNREACHED || d + back - 1 > left)) continue;
                for (const int offset : grid::NEIGHBOURS) {
                    const int n = c + offset;
                    const char ng = cells[n];
                    int step = 1;
                    if (is_monster(ng)) {
                        if (!easy[static_cast<std::size_t>(ng - MONSTER_FIRST)]) continue;
                        step = MONSTER_COST;
                    } else if (!(ng == FLOOR || ng == CORRIDOR || is_item(ng))) {
                        continue;
                    }
                    const int nd = d + step;
                    if (nd >= reach_limit) continue;
                    if (seen_[static_cast<std::size_t>(n)] == stamp_ &&
                        cost_to_[static_cast<std::size_t>(n)] <= nd) {
                        continue;
                    }
                    reach(n, nd, c);
                    ++waiting;
                }
            }
            bucket.clear();
        }
        return -1;
    }

    int spare_for_goal() const {
        return memory_.energy_low - (goal_is_stairs_ ? KEEP_FOR_NEXT_FLOOR : 0);
    }

    // The detour from here: the targets that fit, then the way back to the
    // goal and the plan's way on from there. Ends at a fight, if any, and
    // goes on after it. False when there is no target and no way back to
    // the goal within the spare energy.
    bool growth_chain(const View& view) {
        plan_.clear();
        next_ = 0;
        growing_ = false;
        const int spare = spare_for_goal();
        std::array<bool, RANKS> easy{};
        for (int rank = 0; rank < RANKS; ++rank) {
            easy[static_cast<std::size_t>(rank)] =
                fights_.death_chance(rank, memory_.life, memory_.guard_paren, memory_.guard_amp) <=
                GROWTH_DEATH_LIMIT;
        }
        std::vector<int> chosen;  // the targets so far, which the map still shows
        int here = player_cell(view);
        int spent = 0;
        for (;;) {
            const int left = spare - spent;
            if (left <= 0) break;
            int cost = 0;
            const int best = nearest_target(view, here, left, easy, chosen, cost);
            if (best < 0) break;
            for (int c = best; c != here; c = came_from_[static_cast<std::size_t>(c)]) {
                path_.push_back(grid::key_between(came_from_[static_cast<std::size_t>(c)], c));
            }
            plan_.insert(plan_.end(), path_.rbegin(), path_.rend());
            path_.clear();
            spent += cost;
            here = best;
            chosen.push_back(best);
            if (is_monster(view.at(grid::index_x(best), grid::index_y(best)))) {
                growing_ = true;  // the chain goes on after the fight
                return true;
            }
        }
        if (to_goal_.at(here) == grid::UNREACHED) {
            // Where a fight was, the way back starts from a cell around it.
            int step_to = -1;
            for (const int offset : grid::NEIGHBOURS) {
                const int n = here + offset;
                if (way_back(view, n) != grid::UNREACHED &&
                    (step_to < 0 || way_back(view, n) < way_back(view, step_to))) {
                    step_to = n;
                }
            }
            if (step_to < 0) return false;
            plan_.push_back(grid::key_between(here, step_to));
            here = step_to;
        }
        grid::append_path_back(to_goal_, here, plan_);
        plan_.insert(plan_.end(), after_goal_.begin(), after_goal_.end());
        return true;
    }

    // The way to the stairs over `terrain` that arrives with the most
    // energy, eating on the way as often as that helps.
    Route plan_route(const View& view, const grid::Terrain& terrain) {
        Route route;
        const int here = player_cell(view);
        const int energy = memory_.energy_low;
        // Nothing further than the energy lasts is of use.
        walk_.cheapest_small(view.map, std::span<const int>(&here, 1), terrain, false, energy + 1);

        // Foods reached in rounds: from the player, then from all foods
        // reached so far, each with a full stomach.
        meals_.clear();
        std::vector<int> reached;
        for (std::size_t i = 0; i < foods_.size(); ++i) {
            const int c = walk_.at(foods_[i]);
            if (c != grid::UNREACHED && energy_after_free_step(energy, c) >= 0) {
                Meal meal{foods_[i], {}};
                grid::append_path_to(walk_, foods_[i], meal.keys);
                meals_.push_back(std::move(meal));
                reached.push_back(foods_[i]);
            }
        }
        while (!reached.empty()) {
            rounds_.cheapest_small(view.map, reached, terrain, false, ENERGY_FULL + 1);
            const std::size_t known = reached.size();
            for (const int food : foods_) {
                if (std::find(reached.begin(), reached.end(), food) != reached.end()) continue;
                const int c = rounds_.at(food);
                if (c == grid::UNREACHED || energy_after_free_step(ENERGY_FULL, c) < 0) continue;
                // The food it was reached from: follow the parents back.
                int origin = food;
                while (rounds_.parent[static_cast<std::size_t>(origin)] >= 0) {
                    origin = rounds_.parent[static_cast<std::size_t>(origin)];
                }
                const auto source =
                    std::find_if(meals_.begin(), meals_.end(),
                                 [origin](const Meal& m) { return m.cell == origin; });
                Meal meal{food, source->keys};
                grid::append_path_to(rounds_, food, meal.keys);
                meals_.push_back(std::move(meal));
                reached.push_back(food);
            }
            if (reached.size() == known) break;
        }

        // The best last meal, or none.
        int best_arrival = -1;
        const Meal* best_meal = nullptr;
        const int direct = walk_.at(stairs_);
        if (direct != grid::UNREACHED && energy_after_free_step(energy, direct) >= 0) {
            best_arrival = energy_after_free_step(energy, direct);
        }
        if (!meals_.empty()) {
            // Only a meal nearer the stairs than a full stomach lasts, and
            // one that arrives with more than the way without it, counts.
            const int limit = ENERGY_FULL - std::max(best_arrival, 0);
            to_stairs_.cheapest_small(view.map, std::span<const int>(&stairs_, 1), terrain, true,
                                      limit);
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
            grid::append_path_to(walk_, stairs_, route.keys);
        } else {
            route.keys = best_meal->keys;
            grid::append_path_back(to_stairs_, best_meal->cell, route.keys);
        }
        route.arrival = best_arrival;
        route.death = route_death(view, route.keys);
        return route;
    }

    // The chance that one of the route's fights kills, with the mean cost
    // of each fight taken from the life before the next.
    double route_death(const View& view, const std::vector<int>& keys) {
        double survive = 1.0;
        double life = memory_.life;
        follow(view, keys, 0, [&](std::size_t, int, char g) {
            if (!is_monster(g)) return true;
            const int rank = g - MONSTER_FIRST;
            const int whole = static_cast<int>(life);
            survive *= 1.0 - fights_.death_chance(rank, whole < 0 ? 0 : whole, memory_.guard_paren,
                                                  memory_.guard_amp);
            life -= fights_.odds(rank, memory_.guard_paren, memory_.guard_amp).mean;
            return true;
        });
        return 1.0 - survive;
    }

    struct Meal {
        int cell;
        std::vector<int> keys;  // from the player to this food
    };

    Memory memory_;
    FightTable fights_;
    grid::PathMap walk_;
    grid::PathMap to_stairs_;
    grid::PathMap rounds_;
    grid::PathMap to_goal_;
    int goal_ = -1;  // the detour's goal: the plan's next meal, or the stairs
    bool goal_is_stairs_ = false;
    std::vector<int> after_goal_;  // the plan's keys after the goal
    bool growing_ = false;         // the plan ends at a fight taken for its experience
    // The detour's own search: costs, the way back, and which cells this
    // search has seen, told apart by a stamp so that nothing is cleared.
    std::vector<int> cost_to_ = std::vector<int>(grid::GRID_CELLS);
    std::vector<int> came_from_ = std::vector<int>(grid::GRID_CELLS);
    std::vector<unsigned> seen_ = std::vector<unsigned>(grid::GRID_CELLS);
    unsigned stamp_ = 0;
    std::array<std::vector<int>, MONSTER_COST + 1> buckets_;
    std::vector<int> path_;
    std::vector<int> foods_;
    std::vector<Meal> meals_;
    std::vector<int> plan_;
    std::size_t next_ = 0;
    int stairs_ = -1;
    bool last_floor_ = false;
};

std::unique_ptr<Bot> create_planner() {
    return std::make_unique<Planner>();
}

}  // namespace

const BotEntry& planner_bot() {
    static const BotEntry entry{
        "planner", "plans for the energy it leaves with; grows, rests, fights", create_planner};
    return entry;
}

}  // namespace delve::sim
