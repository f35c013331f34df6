// planner: plans each floor for the energy it leaves with. It finds the
// meals that bring it to the stairs with the most energy, rests next to
// food and before hard fights while the rest costs nothing that counts,
// takes the items that the way to its next meal leaves room for, and fights
// through monsters when the way around costs more than the fight is worth.
#include <algorithm>
#include <array>
#include <vector>

#include "bots/bot.h"
#include "bots/detour.h"
#include "bots/memory.h"
#include "bots/planning.h"
#include "bots/routes.h"

namespace delve::bots {

namespace {

// The limits on a fight's chance of death for each way the planner weighs,
// from no fight at all to any fight.
constexpr std::array<double, 5> TIER_DEATH_LIMITS = {-1.0, 1e-4, 1e-2, 0.1, 1.0};
// Energy kept for the next floor when no meal lies ahead: above it, a step
// hardly changes the chance of leaving the next floor.
constexpr int KEEP_FOR_NEXT_FLOOR = 75;
// The highest chance of death of a fight taken for its experience.
constexpr double GROWTH_DEATH_LIMIT = 1e-3;
// With this much life a fight is a small part of it (a fight costs at most
// 68): growing further is not worth its time.
constexpr int LIFE_PLENTY = 100;
// How far a detour looks for its next target: the chain of targets may
// go further, one near target after another.
constexpr int DETOUR_REACH = 8;
// Resting before a fight is worth it from this chance of death on.
constexpr double REST_BEFORE_FIGHT = 1e-3;

// The chance that a fresh floor can be left with this much energy at its
// start, through the meals and the fights on the way, in steps of 5. It was
// measured over the 179,202 floors of 20,000 games of this bot: at each
// floor's first screen, the least energy with which RouteSearch finds a way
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

// A way weighed: the route and the chance that one of its fights kills.
struct Choice {
    Route route;
    double death = 1.0;
};

// The policy. What it keeps between screens: the memory of the game and
// the floor, the plan it follows, and the detour that plan may be on. The
// searches it asks are RouteSearch (routes.h) and TargetSearch (detour.h).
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
            if (!growth_chain(view, detour_)) make_plan(view);
        } else if (memory_.new_floor || is_monster(last) || next_ >= plan_.size()) {
            make_plan(view);
        }
        const int key = next_key(view);
        memory_.note_move(view, key);
        return key;
    }

    // Another player's step: the player is not where the plan says, so the
    // next screen gets a plan of its own, made from what it shows (the
    // memory takes the step as it was).
    void overrule(int key) override {
        memory_.overrule(key);
        plan_.clear();
        next_ = 0;
        growing_ = false;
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
            cost += is_monster(g) ? FIGHT_COST : 1;
            return true;
        });
        return spare;
    }

    grid::Terrain terrain_for(double death_limit) {
        if (death_limit < 0) return peaceful_terrain();
        return fight_terrain(peaceful_terrain(), fights_, memory_,
                             [death_limit](int, double death) {
                                 return death <= death_limit ? FIGHT_COST : AVOIDED;
                             });
    }

    // The way to the stairs over the terrain of a tier, and its risk.
    Choice weigh(const View& view, double death_limit) {
        Choice choice;
        choice.route =
            routes_.best(view, terrain_for(death_limit), stairs_, memory_.energy_low, foods_);
        if (choice.route.arrival >= 0) choice.death = route_death(view, choice.route.keys);
        return choice;
    }

    void make_plan(const View& view) {
        plan_.clear();
        next_ = 0;
        if (stairs_ < 0) return;
        find_cells(view, ':', foods_);
        Choice best = weigh(view, TIER_DEATH_LIMITS.front());
        // The ways with fights are weighed only when the way without them
        // leaves the next floor in doubt and fighting could shorten it.
        const bool doubt =
            last_floor_ ? best.route.arrival < 0 : best.route.arrival < KEEP_FOR_NEXT_FLOOR;
        if (doubt) {
            Choice any = weigh(view, TIER_DEATH_LIMITS.back());
            if (any.route.arrival > best.route.arrival || (last_floor_ && any.route.arrival >= 0)) {
                if (value(any) > value(best)) best = std::move(any);
                for (std::size_t t = 1; t + 1 < TIER_DEATH_LIMITS.size(); ++t) {
                    Choice tier = weigh(view, TIER_DEATH_LIMITS[t]);
                    if (tier.route.arrival >= 0 && value(tier) > value(best)) {
                        best = std::move(tier);
                    }
                }
            }
        }
        if (best.route.arrival < 0) {
            // No way leaves the floor for sure: the cheapest way, whatever it costs.
            routes_.cheapest(view, terrain_for(1.0), stairs_, plan_);
            return;
        }
        plan_ = std::move(best.route.keys);
        if (!last_floor_ && memory_.life < LIFE_PLENTY) detour(view);
    }

    double value(const Choice& choice) const {
        if (choice.route.arrival < 0) return -1.0;
        return (1.0 - choice.death) * (last_floor_ ? 1.0 : leaving_chance(choice.route.arrival));
    }

    // Spends the energy the plan leaves spare on the items and easy fights
    // it has room for, nearest first: before a meal that energy would be
    // lost anyway. The plan then goes on from its next meal (or the stairs)
    // as before.
    void detour(const View& view) {
        growing_ = false;
        if (!detour_.aim(view, plan_)) return;
        const int spare = spare_for(detour_);
        if (spare <= 0) return;
        detour_.measure_ways_back(view, spare);
        std::vector<int> route = plan_;
        if (!growth_chain(view, detour_)) plan_ = std::move(route);
    }

    // The energy a detour may spend before its goal.
    int spare_for(const Detour& detour) const {
        return memory_.energy_low - (detour.goal_is_stairs ? KEEP_FOR_NEXT_FLOOR : 0);
    }

    // The detour from here: the targets that fit, then the way back to the
    // goal and the plan's way on from there. Ends at a fight, if any, and
    // goes on after it, from the same `detour`. False when there is no
    // target and no way back to the goal within the spare energy.
    bool growth_chain(const View& view, const Detour& detour) {
        plan_.clear();
        next_ = 0;
        growing_ = false;
        const int spare = spare_for(detour);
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
            const int best =
                targets_.nearest(view, detour, here, left, DETOUR_REACH, easy, chosen, cost);
            if (best < 0) break;
            targets_.append_way(here, best, plan_);
            spent += cost;
            here = best;
            chosen.push_back(best);
            if (is_monster(view.at(grid::index_x(best), grid::index_y(best)))) {
                growing_ = true;  // the chain goes on after the fight
                return true;
            }
        }
        if (detour.to_goal.at(here) == grid::UNREACHED) {
            // Where a fight was, the way back starts from a cell around it.
            int step_to = -1;
            for (const int offset : grid::NEIGHBOURS) {
                const int n = here + offset;
                if (detour.back_from(view, n) != grid::UNREACHED &&
                    (step_to < 0 || detour.back_from(view, n) < detour.back_from(view, step_to))) {
                    step_to = n;
                }
            }
            if (step_to < 0) return false;
            plan_.push_back(grid::key_between(here, step_to));
            here = step_to;
        }
        grid::append_path_back(detour.to_goal, here, plan_);
        plan_.insert(plan_.end(), detour.after_goal.begin(), detour.after_goal.end());
        return true;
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

    // The memory: of the game, its fights and the floor.
    Memory memory_;
    FightTable fights_;
    int stairs_ = -1;
    bool last_floor_ = false;
    std::vector<int> foods_;  // the food the map shows, for the plan being made
    // The plan being followed, and the detour it may be on.
    std::vector<int> plan_;
    std::size_t next_ = 0;
    Detour detour_;
    bool growing_ = false;  // the plan ends at a fight of the detour: the chain goes on after it
    // The searches.
    RouteSearch routes_;
    TargetSearch targets_;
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

}  // namespace delve::bots
