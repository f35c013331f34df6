// scorer: goes for the score and still means to win. On each floor it takes
// the items, fights every monster whose blow it can take with almost no
// chance of dying, the best paying for the way first, rests before it eats
// so that waiting costs nothing, and leaves with a full stomach.
#include <array>
#include <vector>

#include "bots/bot.h"
#include "bots/planning.h"
#include "input/movement.h"

namespace delve::bots {

namespace {

// The largest chance of dying the scorer accepts for one fight.
constexpr double DEATH_LIMIT = 1e-3;
// Worth of the items, in points of score.
constexpr double BANG_WORTH = 30;
constexpr double GUARD_WORTH = 8;
// Energy to keep on leaving a floor without food, for the next one.
constexpr int LEAVING_RESERVE = 60;
// Energy to have at the stairs; below it the last meal is taken near them.
constexpr int FULL_ENOUGH = 90;
// Steps that each point of mean damage weighs, per point of life.
constexpr double HURT_WEIGHT = 2;

// The share of its life at which the fights on the ways to food and to the
// stairs must be allowed.
constexpr double MAP_LIFE_SHARE = 0.75;
// How far the look for a target in straight reach goes, in steps.
constexpr int NEAR = 4;
// Once a target is found, the search looks this much further for a better one.
constexpr int SEARCH_SLACK = 4;
// The weight of a fight's chance of death against steps, when every way
// to the stairs has a fight.
constexpr double FORCED_DEATH_WEIGHT = 5000.0;

class Scorer : public Bot {
  public:
    int choose(const View& view) override {
        memory_.observe(view);
        const char taken = memory_.stepped_onto;
        if (memory_.new_floor) {
            start_floor(view);
        } else if (taken != ROCK) {  // a move into rock took nothing
            --present_[static_cast<unsigned char>(taken)];
        }
        int key = '5';
        if (eating_ >= 0 && next_ >= plan_.size()) {
            key = rest_or_eat(view);
        } else {
            if (next_ >= plan_.size() || (is_monster(taken) && !rest_of_plan_safe(view))) {
                make_plan(view);
            }
            if (next_ < plan_.size()) {
                key = plan_[next_++];
            } else if (eating_ >= 0) {
                key = rest_or_eat(view);
            }
        }
        memory_.note_move(view, key);
        return key;
    }

    void overrule(int key) override {
        memory_.overrule(key);
        plan_.clear();
        next_ = 0;
        eating_ = -1;
    }

  private:
    void start_floor(const View& view) {
        stairs_ = find_stairs(view);
        plan_.clear();
        next_ = 0;
        eating_ = -1;
        find_cells(view, ':', foods_);
        present_.fill(0);
        for (int y = 1; y < MAP_ROWS - 1; ++y) {
            for (int x = 1; x < MAP_COLS - 1; ++x)
                ++present_[static_cast<unsigned char>(view.at(x, y))];
        }
        maps_stale_ = true;
        stairs_map_stale_ = true;
        // Rock stays rock on a floor, and no search of this bot enters it.
        static const grid::Terrain ever_open = open_terrain();
        walk_.set_lasting_blocks(view.map, ever_open);
        to_food_.share_lasting_blocks(walk_);
        to_stairs_.share_lasting_blocks(walk_);
    }

    // Next to the food: rest while resting gives life and the energy lasts,
    // then eat, which refills whatever the rest cost.
    int rest_or_eat(const View& view) {
        if (memory_.life < memory_.max_life && memory_.energy_low >= 2) return '5';
        const int food = eating_;
        eating_ = -1;
        return key_for_step(grid::index_x(food) - view.player_x,
                            grid::index_y(food) - view.player_y);
    }

    // Drops the cells whose glyph the map no longer shows.
    template <typename Keep>
    static void prune(std::vector<int>& cells, const View& view, Keep keep) {
        std::size_t kept = 0;
        for (const int c : cells) {
            if (keep(view.at(grid::index_x(c), grid::index_y(c)))) cells[kept++] = c;
        }
        if (kept != cells.size()) cells.resize(kept);
    }

    // The plan from here: the best target near by, else the one that pays
    // best for its way, else a meal, else the stairs.
    void make_plan(const View& view) {
        plan_.clear();
        next_ = 0;
        eating_ = -1;
        if (stairs_ < 0) return;
        refresh_maps(view);
        if (near_plan(view)) return;
        const Target target = best_target(view);
        if (target.cell >= 0) {
            grid::append_path_to(walk_, target.cell, plan_);
            return;
        }
        if (!foods_.empty() && plan_meal(view)) return;
        plan_to_stairs(view, target.cut_short);
    }

    // Brings the ways to food and to the stairs up to date with the food
    // eaten and the fights it may take now.
    void refresh_maps(const View& view) {
        const std::size_t foods_before = foods_.size();
        prune(foods_, view, [](char g) { return g == ':'; });
        if (update_terrain()) maps_stale_ = true;
        if (foods_.size() != foods_before) maps_stale_ = true;
        if (maps_stale_) update_map_terrain();

        const bool food_left = !foods_.empty();
        if (maps_stale_) {
            // Kept until the food or the fights it may take change: monsters
            // fought meanwhile only make the ways cheaper than these.
            if (food_left) to_food_.costs_toward(view.map, foods_, map_terrain_);
            maps_stale_ = false;
        }
        // The way to the stairs matters once the food is gone, and for the last meal.
        if (!food_left) stairs_map(view);
    }

    struct Target {
        int cell = -1;           // the target worth its way, or -1
        bool cut_short = false;  // whether the search stopped where the energy ends
    };

    // Search outward and stop as soon as nothing further can pay better for
    // its way than the best target found. Nothing further than the energy
    // lasts is any use, target or meal; only the way to the stairs may need
    // a second, whole search. Leaves the search in walk_.
    Target best_target(const View& view) {
        const int here = player_cell(view);
        const double most_worth = most_worth_left();
        const int reach = memory_.energy_low + 1;
        Target best;
        int best_cost = 0;
        double best_ratio = 0;
        walk_.cheapest_small_visit<false>(
            view.map, std::span<const int>(&here, 1), terrain_, [&](int cell, int cost) {
                if (best.cell >= 0 &&
                    (cost * best_ratio > most_worth || cost > best_cost + SEARCH_SLACK)) {
                    return false;
                }
                if (cost > reach) {
                    best.cut_short = true;
                    return false;
                }
                const double ratio = pay_for_way(view, cell, cost);
                if (ratio > best_ratio) {
                    best_ratio = ratio;
                    best.cell = cell;
                    best_cost = cost;
                }
                return true;
            });
        return best;
    }

    // Nothing worth the way from here. With targets left that it cannot
    // afford yet, eat the nearest food, but spare the one nearest the
    // stairs; else take the last meal where it leaves most energy at the
    // stairs, if that beats going straight there. Answers whether it planned.
    bool plan_meal(const View& view) {
        stairs_map(view);
        const bool targets_left = most_worth_left() > 0;
        const int meal = choose_meal(targets_left);
        bool eat = meal >= 0;
        const int to_stairs = walk_.at(stairs_);
        if (eat && !targets_left && to_stairs != grid::UNREACHED) {
            const int straight = memory_.energy_low - (to_stairs - 1);
            const int fed = ENERGY_FULL - (to_stairs_.at(meal) - 1);
            // After the last floor's stairs nothing needs energy.
            const int enough = last_floor() ? 0 : FULL_ENOUGH;
            eat = straight < enough && fed > straight;
        }
        if (!eat) return false;
        grid::append_path_to(walk_, meal, plan_);
        if (!plan_.empty()) plan_.pop_back();  // stop one step short, rest, then eat
        eating_ = meal;
        return true;
    }

    // The food to eat from the search in walk_, or -1: the nearest in reach
    // with targets left, sparing the food nearest the stairs unless it is
    // the only one; else the one that costs least there and on to the stairs.
    int choose_meal(bool targets_left) const {
        const int spared = targets_left && foods_.size() > 1 ? food_nearest_stairs() : -1;
        const int energy = memory_.energy_low;
        int meal = -1;
        long long meal_cost = grid::UNREACHED;
        int spared_meal = -1;  // the spared food, when it is the only one in reach
        for (const int food : foods_) {
            const int d = walk_.at(food);
            const int back = to_stairs_.at(food);
            if (d == grid::UNREACHED || energy - (d - 1) < 0) continue;
            if (food == spared) {
                spared_meal = food;
                continue;
            }
            if (!targets_left && back == grid::UNREACHED) continue;
            const long long cost = targets_left ? d : d + 2LL * back;
            if (cost < meal_cost) {
                meal_cost = cost;
                meal = food;
            }
        }
        return meal < 0 ? spared_meal : meal;
    }

    // The food nearest the stairs, or -1 when none reaches them.
    int food_nearest_stairs() const {
        int nearest = -1;
        int nearest_stairs = grid::UNREACHED;
        for (const int food : foods_) {
            if (to_stairs_.at(food) < nearest_stairs) {
                nearest_stairs = to_stairs_.at(food);
                nearest = food;
            }
        }
        return nearest;
    }

    // To the stairs: by the search in walk_, searched again in whole when it
    // stopped short of them, else through the fights it would rather avoid.
    void plan_to_stairs(const View& view, bool cut_short) {
        if (walk_.at(stairs_) == grid::UNREACHED && cut_short) {
            const int here = player_cell(view);
            walk_.cheapest_small(view.map, std::span<const int>(&here, 1), terrain_);
        }
        if (walk_.at(stairs_) != grid::UNREACHED) {
            grid::append_path_to(walk_, stairs_, plan_);
        } else {
            forced_route(view);
        }
    }

    void stairs_map(const View& view) {
        if (!stairs_map_stale_) return;
        to_stairs_.costs_toward(view.map, std::span<const int>(&stairs_, 1), map_terrain_);
        stairs_safe_ = map_safe_;
        stairs_map_stale_ = false;
    }

    // After a fight on the way: whether every fight left on the planned way
    // is still one it may take.
    bool rest_of_plan_safe(const View& view) {
        update_terrain();
        bool safe = true;
        follow(view, plan_, next_, [&](std::size_t, int, char g) {
            safe = !is_monster(g) || safe_[static_cast<std::size_t>(g - MONSTER_FIRST)];
            return safe;
        });
        return safe;
    }

    // The most any target left on the floor can be worth.
    double most_worth_left() const {
        double most = 0;
        if (present_['!'] > 0) most = BANG_WORTH;
        if ((present_[')'] > 0 || present_['&'] > 0) && GUARD_WORTH > most) most = GUARD_WORTH;
        for (int rank = RANKS - 1; rank >= 0; --rank) {
            if (present_[static_cast<std::size_t>(MONSTER_FIRST + rank)] <= 0 ||
                !safe_[static_cast<std::size_t>(rank)]) {
                continue;
            }
            if (rank + 1 > most) most = rank + 1;
            break;
        }
        return most;
    }

    // Whether this floor's stairs end the game.
    bool last_floor() const { return memory_.floor + FLOOR_STEP >= FLOOR_LIMIT; }

    // Whether a glyph can be a target at all: the few that can, looked up
    // at once for the many cells of floor and corridor.
    static constexpr std::array<bool, 256> TARGET_GLYPHS = [] {
        std::array<bool, 256> t{};
        for (char g = MONSTER_FIRST; g <= MONSTER_LAST; ++g)
            t[static_cast<unsigned char>(g)] = true;
        for (const char g : {'!', ')', '&'}) t[static_cast<unsigned char>(g)] = true;
        return t;
    }();

    // What a target is worth in points of score; 0 for no target.
    double worth_of(char g) {
        if (!TARGET_GLYPHS[static_cast<unsigned char>(g)]) return 0;
        if (is_monster(g)) {
            const int rank = g - MONSTER_FIRST;
            if (!safe_[static_cast<std::size_t>(rank)]) return 0;
            const double hurt = fights_.odds(rank, memory_.guard_paren, memory_.guard_amp).mean;
            return (rank + 1) / (1.0 + HURT_WEIGHT * hurt / (memory_.life > 0 ? memory_.life : 1));
        }
        if (g == '!') return BANG_WORTH;
        if (g == ')' || g == '&') return GUARD_WORTH;
        return 0;
    }

    // Whether, after spending `cost` to reach `cell`, food is still in
    // reach, or with no food left the stairs with a reserve.
    bool affordable(int cell, int cost) const {
        const int left = memory_.energy_low - cost;
        if (!foods_.empty()) {
            const int f = to_food_.at(cell);
            return f != grid::UNREACHED && left >= f;
        }
        const int s = to_stairs_.at(cell);
        return s != grid::UNREACHED && left >= s + (last_floor() ? 0 : LEAVING_RESERVE);
    }

    // What a target is worth per unit of energy on the way, or 0.
    double pay_for_way(const View& view, int cell, int cost) {
        const double worth = worth_of(grid::flat(view.map)[cell]);
        if (worth <= 0 || !affordable(cell, cost)) return 0;
        return worth / cost;
    }

    // The cost of the straight way (diagonal first) to (x, y), or -1 when a
    // cell on it is rock, food, the stairs or a fight it may not take.
    int straight_cost(const View& view, int x, int y) const {
        int cx = view.player_x;
        int cy = view.player_y;
        int cost = 0;
        while (cx != x || cy != y) {
            cx += x > cx ? 1 : (x < cx ? -1 : 0);
            cy += y > cy ? 1 : (y < cy ? -1 : 0);
            const std::uint8_t c = terrain_.code[static_cast<unsigned char>(view.at(cx, cy))];
            if (c == 0) return -1;
            if ((c & grid::Terrain::STOP_BIT) != 0 && (cx != x || cy != y)) return -1;
            cost += c & 0x7F;
        }
        return cost;
    }

    // The best target in straight reach close by, without a search; most
    // plans in a room full of monsters end here. Answers whether it planned.
    bool near_plan(const View& view) {
        int best_x = -1;
        int best_y = -1;
        double best_ratio = 0;
        const int x0 = view.player_x > NEAR ? view.player_x - NEAR : 1;
        const int x1 = view.player_x + NEAR < MAP_COLS - 1 ? view.player_x + NEAR : MAP_COLS - 2;
        const int y0 = view.player_y > NEAR ? view.player_y - NEAR : 1;
        const int y1 = view.player_y + NEAR < MAP_ROWS - 1 ? view.player_y + NEAR : MAP_ROWS - 2;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double worth = worth_of(view.at(x, y));
                if (worth <= 0) continue;
                const int cost = straight_cost(view, x, y);
                if (cost <= 0 || !affordable(grid::cell_index(x, y), cost)) continue;
                const double ratio = worth / cost;
                if (ratio > best_ratio) {
                    best_ratio = ratio;
                    best_x = x;
                    best_y = y;
                }
            }
        }
        if (best_x < 0) return false;
        int cx = view.player_x;
        int cy = view.player_y;
        while (cx != best_x || cy != best_y) {
            const int dx = best_x > cx ? 1 : (best_x < cx ? -1 : 0);
            const int dy = best_y > cy ? 1 : (best_y < cy ? -1 : 0);
            plan_.push_back(key_for_step(dx, dy));
            cx += dx;
            cy += dy;
        }
        return true;
    }

    // Monsters it may fight are passed through (the fight is part of the
    // way); the others block. Answers whether the ways to food and to the
    // stairs, which pass only fights in map_safe_, need working out again:
    // when one of those fights is no longer allowed.
    bool update_terrain() {
        bool shrunk = false;
        const int top = memory_.floor < RANKS ? memory_.floor : RANKS - 1;  // no higher letter here
        for (int rank = 0; rank <= top; ++rank) {
            if (present_[static_cast<std::size_t>(MONSTER_FIRST + rank)] <= 0)
                continue;  // none left
            const bool safe = fights_.death_chance(rank, memory_.life, memory_.guard_paren,
                                                   memory_.guard_amp) <= DEATH_LIMIT;
            const auto r = static_cast<std::size_t>(rank);
            if (!safe && map_safe_[r]) shrunk = true;
            // The way to the stairs is kept otherwise: eating changes nothing
            // on it, and fights allowed later only shorten it.
            if (!safe && stairs_safe_[r]) stairs_map_stale_ = true;
            if (safe == safe_[r]) continue;
            safe_[r] = safe;
            terrain_.set(static_cast<char>(MONSTER_FIRST + rank),
                         safe ? grid::Pass::Through : grid::Pass::Blocked, FIGHT_COST);
        }
        return shrunk;
    }

    // The ways to food and to the stairs pass the fights it could take with
    // a share of its life only, so that they stay good while its life
    // wavers; fights that become allowed later only make the ways shorter.
    void update_map_terrain() {
        const int life = static_cast<int>(memory_.life * MAP_LIFE_SHARE);
        const int top = memory_.floor < RANKS ? memory_.floor : RANKS - 1;  // no higher letter here
        for (int rank = 0; rank <= top; ++rank) {
            const auto r = static_cast<std::size_t>(rank);
            if (present_[static_cast<std::size_t>(MONSTER_FIRST + rank)] <= 0)
                continue;  // none left
            map_safe_[r] = safe_[r] && fights_.death_chance(rank, life, memory_.guard_paren,
                                                            memory_.guard_amp) <= DEATH_LIMIT;
            map_terrain_.set(static_cast<char>(MONSTER_FIRST + rank),
                             map_safe_[r] ? grid::Pass::Through : grid::Pass::Blocked, FIGHT_COST);
        }
    }

    // No way to the stairs without a fight it would rather not take: the
    // way that weighs steps against the chance of dying.
    void forced_route(const View& view) {
        const grid::Terrain terrain = fight_terrain(
            terrain_, fights_, memory_,
            [](int, double death) { return static_cast<int>(1.0 + FORCED_DEATH_WEIGHT * death); });
        walk_.cheapest(view.map, player_cell(view), terrain);
        if (walk_.at(stairs_) != grid::UNREACHED) grid::append_path_to(walk_, stairs_, plan_);
    }

    // Used by the member initializers below.
    // cppcheck-suppress unusedPrivateFunction
    static grid::Terrain base_terrain() {
        grid::Terrain t;
        for (const char g : {FLOOR, CORRIDOR, '!', ')', '&'}) t.set(g, grid::Pass::Through);
        t.set(':', grid::Pass::Stop);
        t.set(STAIRS, grid::Pass::Stop);
        return t;
    }

    // Every glyph that any of its small searches may enter.
    // cppcheck-suppress unusedPrivateFunction
    static grid::Terrain open_terrain() {
        grid::Terrain t = base_terrain();
        for (char g = MONSTER_FIRST; g <= MONSTER_LAST; ++g)
            t.set(g, grid::Pass::Through, FIGHT_COST);
        return t;
    }

    grid::Terrain terrain_ = base_terrain();
    std::array<bool, RANKS> safe_{};  // ranks it may fight now; all blocked at first
    grid::Terrain map_terrain_ = base_terrain();
    std::array<bool, RANKS> map_safe_{};     // ranks the ways to food pass
    std::array<bool, RANKS> stairs_safe_{};  // ranks the way to the stairs passes
    bool maps_stale_ = true;                 // the way to food needs working out again
    bool stairs_map_stale_ = true;           // so does the way to the stairs
    Memory memory_;
    FightTable fights_;
    grid::PathMap walk_;
    grid::PathMap to_food_;
    grid::PathMap to_stairs_;
    std::array<int, 256> present_{};  // how many of each glyph the floor still holds
    std::vector<int> foods_;
    std::vector<int> plan_;
    std::size_t next_ = 0;
    int stairs_ = -1;
    int eating_ = -1;  // the food to eat once the walk is done
};

std::unique_ptr<Bot> create_scorer() {
    return std::make_unique<Scorer>();
}

}  // namespace

const BotEntry& scorer_bot() {
    static const BotEntry entry{
        "scorer", "fights what pays, takes the items, plans its meals; still wins", create_scorer};
    return entry;
}

}  // namespace delve::bots
