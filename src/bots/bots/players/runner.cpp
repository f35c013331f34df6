// runner: reaches the stairs as cheaply as it can. It walks around monsters,
// eats on the way when its energy would run low, and fights only when no
// peaceful way is left, choosing the fights least likely to kill it.
#include <vector>

#include "bots/bot.h"
#include "bots/planning.h"

namespace delve::bots {

namespace {

// Energy the runner wants left when it reaches the stairs, for the next
// floor's walk; each point short of it weighs as much as this many steps.
constexpr int ENERGY_RESERVE = 85;
constexpr int RESERVE_WEIGHT = 8;
// The weight of a fight's chance of death against steps, in a forced route.
constexpr double DEATH_WEIGHT = 5000.0;

class Runner : public Bot {
  public:
    int choose(const View& view) override {
        memory_.observe(view);
        const bool fought = is_monster(memory_.stepped_onto);
        if (memory_.new_floor || fought || next_ >= plan_.size()) make_plan(view);
        const int key = next_ < plan_.size() ? plan_[next_++] : '5';
        memory_.note_move(view, key);
        return key;
    }

    void overrule(int key) override {
        memory_.overrule(key);
        plan_.clear();
        next_ = 0;
    }

  private:
    static int shortfall_cost(int energy_left) {
        return energy_left >= ENERGY_RESERVE ? 0 : RESERVE_WEIGHT * (ENERGY_RESERVE - energy_left);
    }

    void make_plan(const View& view) {
        plan_.clear();
        next_ = 0;
        const int stairs = find_stairs(view);
        if (stairs < 0) return;
        const int energy = memory_.energy_low;
        from_player_.breadth_first(view.map, player_cell(view), peaceful_);

        int best_cost = grid::UNREACHED;
        int best_food = -1;
        const int to_stairs = from_player_.at(stairs);
        if (to_stairs != grid::UNREACHED && energy_after_free_step(energy, to_stairs) >= 0) {
            best_cost = to_stairs + shortfall_cost(energy_after_free_step(energy, to_stairs));
        }
        if (best_cost == grid::UNREACHED || best_cost > to_stairs) {
            // Consider one meal on the way.
            from_stairs_.breadth_first(view.map, stairs, peaceful_);
            find_cells(view, ':', foods_);
            for (const int food : foods_) {
                const int there = from_player_.at(food);
                const int back = from_stairs_.at(food);
                if (there == grid::UNREACHED || back == grid::UNREACHED) continue;
                if (energy_after_free_step(energy, there) < 0) continue;
                const int cost =
                    there + back + shortfall_cost(energy_after_free_step(ENERGY_FULL, back));
                if (cost < best_cost) {
                    best_cost = cost;
                    best_food = food;
                }
            }
        }
        if (best_food >= 0) {
            grid::append_path_to(from_player_, best_food, plan_);
            grid::append_path_back(from_stairs_, best_food, plan_);
            return;
        }
        if (best_cost != grid::UNREACHED) {
            grid::append_path_to(from_player_, stairs, plan_);
            return;
        }
        forced_route(view, stairs);
    }

    // No peaceful way: the route to the stairs that weighs steps against
    // the chance that its fights kill.
    void forced_route(const View& view, int stairs) {
        const grid::Terrain terrain =
            fight_terrain(peaceful_, fights_, memory_, [this](int rank, double death) {
                return static_cast<int>(
                    1.0 + DEATH_WEIGHT * death +
                    fights_.odds(rank, memory_.guard_paren, memory_.guard_amp).mean);
            });
        from_player_.cheapest(view.map, player_cell(view), terrain);
        if (from_player_.at(stairs) == grid::UNREACHED) return;
        // Walk up to and through the first fight only; plan again after it.
        grid::append_path_to(from_player_, stairs, plan_);
    }

    const grid::Terrain peaceful_ = peaceful_terrain();
    Memory memory_;
    FightTable fights_;
    grid::PathMap from_player_;
    grid::PathMap from_stairs_;
    std::vector<int> foods_;
    std::vector<int> plan_;
    std::size_t next_ = 0;
};

std::unique_ptr<Bot> create_runner() {
    return std::make_unique<Runner>();
}

}  // namespace

const BotEntry& runner_bot() {
    static const BotEntry entry{
        "runner", "reaches the stairs cheaply, eats when low, avoids fights", create_runner};
    return entry;
}

}  // namespace delve::bots
