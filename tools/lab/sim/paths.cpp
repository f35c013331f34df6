#include "paths.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "memory.h"

namespace delve::sim {

namespace {

constexpr int NEIGHBOURS[8] = {
    -GRID_WIDTH - 1, -GRID_WIDTH, -GRID_WIDTH + 1, -1, 1,
    GRID_WIDTH - 1,  GRID_WIDTH,  GRID_WIDTH + 1,
};

inline char glyph_at(const View& view, int index) {
    return view.map[index_y(index)][index_x(index)];
}

int key_between(int from, int to) {
    return key_for_step(index_x(to) - index_x(from), index_y(to) - index_y(from));
}

}  // namespace

Terrain::Terrain() {
    std::fill(std::begin(pass), std::end(pass), Pass::Blocked);
    std::fill(std::begin(cost), std::end(cost), 1);
}

void Terrain::set(char glyph, Pass p, int c) {
    pass[static_cast<unsigned char>(glyph)] = p;
    cost[static_cast<unsigned char>(glyph)] = c;
}

void PathMap::breadth_first(const View& view, int from, const Terrain& terrain) {
    std::fill(dist.begin(), dist.end(), UNREACHED);
    std::size_t head = 0;
    std::size_t tail = 0;
    dist[static_cast<std::size_t>(from)] = 0;
    parent[static_cast<std::size_t>(from)] = -1;
    queue[tail++] = static_cast<std::int16_t>(from);
    while (head < tail) {
        const int here = queue[head++];
        const int next_dist = dist[static_cast<std::size_t>(here)] + 1;
        for (const int offset : NEIGHBOURS) {
            const int there = here + offset;
            // Row 0, row 21, column 0 and column 77 are rock, so a cell we
            // expand is never on the border and `there` stays on the grid.
            auto& d = dist[static_cast<std::size_t>(there)];
            if (d != UNREACHED) continue;
            const Pass p = terrain.of(glyph_at(view, there));
            if (p == Pass::Blocked) continue;
            d = next_dist;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            if (p == Pass::Through) queue[tail++] = static_cast<std::int16_t>(there);
        }
    }
}

void PathMap::cheapest(const View& view, int from, const Terrain& terrain) {
    std::fill(dist.begin(), dist.end(), UNREACHED);
    using Entry = std::pair<int, int>;  // cost, cell
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    dist[static_cast<std::size_t>(from)] = 0;
    parent[static_cast<std::size_t>(from)] = -1;
    open.emplace(0, from);
    while (!open.empty()) {
        const auto [cost, here] = open.top();
        open.pop();
        if (cost != dist[static_cast<std::size_t>(here)]) continue;
        if (here != from && terrain.of(glyph_at(view, here)) == Pass::Stop) continue;
        for (const int offset : NEIGHBOURS) {
            const int there = here + offset;
            const char g = glyph_at(view, there);
            if (terrain.of(g) == Pass::Blocked) continue;
            const int next = cost + terrain.cost_of(g);
            auto& d = dist[static_cast<std::size_t>(there)];
            if (next >= d) continue;
            d = next;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            open.emplace(next, there);
        }
    }
}

void append_path_to(const PathMap& from_start, int to, std::vector<int>& keys) {
    const std::size_t first = keys.size();
    for (int here = to; from_start.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int before = from_start.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(before, here));
        here = before;
    }
    std::reverse(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
}

void append_path_back(const PathMap& from_goal, int from, std::vector<int>& keys) {
    for (int here = from; from_goal.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int next = from_goal.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(here, next));
        here = next;
    }
}

}  // namespace delve::sim
