#include "bots/detour.h"

#include <algorithm>

#include "bots/planning.h"

namespace delve::bots {

namespace {

bool is_item(char g) {
    return g == '!' || g == ')' || g == '&';
}

}  // namespace

bool Detour::aim(const View& view, const std::vector<int>& keys) {
    goal = -1;
    follow(view, keys, 0, [&](std::size_t i, int c, char g) {
        if (is_monster(g)) return false;  // the fight comes first
        if (g != ':' && g != STAIRS) return true;
        goal = c;
        goal_is_stairs = g == STAIRS;
        after_goal.assign(keys.begin() + static_cast<std::ptrdiff_t>(i + 1), keys.end());
        return false;
    });
    return goal >= 0;
}

void Detour::measure_ways_back(const View& view, int spare) {
    grid::Terrain back = peaceful_terrain();
    back.set(':', grid::Pass::Stop);
    // A way back dearer than the spare energy is of no use. Fights on the
    // way only open the map further, so the costs found stay true or become
    // too high, never too low.
    to_goal.cheapest_small(view.map, std::span<const int>(&goal, 1), back, true, spare + 1);
}

int Detour::back_from(const View& view, int c) const {
    const char g = view.at(grid::index_x(c), grid::index_y(c));
    if (c != goal && (g == STAIRS || g == ':')) return grid::UNREACHED;
    return to_goal.at(c);
}

// A search by cost that leaves out every cell from which no target can be
// reached: the way on from a cell and back to the goal costs at least its
// own way there and back.
int TargetSearch::nearest(const View& view, const Detour& detour, int from, int left, int reach,
                          const std::array<bool, RANKS>& easy, const std::vector<int>& chosen,
                          int& cost) {
    ++stamp_;
    if (stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    for (auto& bucket : buckets_) bucket.clear();
    const char* cells = grid::flat(view.map);
    const auto arrive = [&](int c, int d, int before) {
        seen_[static_cast<std::size_t>(c)] = stamp_;
        cost_to_[static_cast<std::size_t>(c)] = d;
        came_from_[static_cast<std::size_t>(c)] = before;
        buckets_[static_cast<std::size_t>(d) % buckets_.size()].push_back(c);
    };
    arrive(from, 0, -1);
    std::size_t waiting = 1;
    const int reach_limit = std::min(left, reach);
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
                // After a fight the monster's cell is floor: the way back
                // starts from the cells around it.
                int back = grid::UNREACHED;
                if (fight) {
                    for (const int offset : grid::NEIGHBOURS)
                        back = std::min(back, detour.back_from(view, c + offset));
                    if (back != grid::UNREACHED) back += 1;
                } else {
                    back = detour.to_goal.at(c);
                }
                // The goal's own step is free: food and the stairs cost nothing.
                if (back != grid::UNREACHED && d + back - 1 <= left) {
                    cost = d;
                    return c;
                }
            }
            if (fight && c != from) continue;  // a fight ends a way
            const int back = detour.back_from(view, c);
            if (c != from && (back == grid::UNREACHED || d + back - 1 > left)) continue;
            for (const int offset : grid::NEIGHBOURS) {
                const int n = c + offset;
                const char ng = cells[n];
                int step = 1;
                if (is_monster(ng)) {
                    if (!easy[static_cast<std::size_t>(ng - MONSTER_FIRST)]) continue;
                    step = FIGHT_COST;
                } else if (!(ng == FLOOR || ng == CORRIDOR || is_item(ng))) {
                    continue;
                }
                const int nd = d + step;
                if (nd >= reach_limit) continue;
                if (seen_[static_cast<std::size_t>(n)] == stamp_ &&
                    cost_to_[static_cast<std::size_t>(n)] <= nd) {
                    continue;
                }
                arrive(n, nd, c);
                ++waiting;
            }
        }
        bucket.clear();
    }
    return -1;
}

void TargetSearch::append_way(int from, int to, std::vector<int>& keys) {
    for (int c = to; c != from; c = came_from_[static_cast<std::size_t>(c)]) {
        path_.push_back(grid::key_between(came_from_[static_cast<std::size_t>(c)], c));
    }
    keys.insert(keys.end(), path_.rbegin(), path_.rend());
    path_.clear();
}

}  // namespace delve::bots
