/*
 * Builds shortest-path maps over a flattened grid of glyphs. Terrain gives each glyph a pass rule
 * and an entry cost, and packs both into one byte per glyph. PathMap fills `dist` and `parent`
 * from one or more start cells, either breadth-first or in order of accumulated cost. `fresh`
 * holds a baseline of lasting blocks that `clear_small` copies back into `dist` before each
 * small-cost search. The free functions follow `parent` links from a searched cell and turn each
 * step into a movement key.
 */
#include "lab/sim/paths.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "input/movement.h"

namespace delve::sim {

Terrain::Terrain() {
    // Glyphs that are never set stay Blocked with cost 1, so an unlisted glyph is never entered.
    std::fill(std::begin(pass), std::end(pass), Pass::Blocked);
    std::fill(std::begin(cost), std::end(cost), 1);
}

void Terrain::set(char glyph, Pass p, int c) {
    const auto g = static_cast<unsigned char>(glyph);
    pass[g] = p;
    cost[g] = c;
    // Clamps the cost into 1..SMALL_COST_LIMIT for the packed code: 0 becomes 1, and anything
    // above the limit becomes the limit.
    const int small = c < 1 ? 1 : (c > SMALL_COST_LIMIT ? SMALL_COST_LIMIT : c);
    // A packed code of 0 means blocked; a passable glyph's code is always at least 1 because its
    // clamped cost is at least 1. Stop glyphs also carry STOP_BIT.
    code[g] = p == Pass::Blocked
                  ? 0
                  : static_cast<std::uint8_t>(small | (p == Pass::Stop ? Terrain::STOP_BIT : 0));
}

void PathMap::breadth_first(const View& view, int from, const Terrain& terrain) {
    // Wraps the single start as a one-element span over the parameter, which stays valid for the
    // whole call.
    breadth_first(view, std::span<const int>(&from, 1), terrain);
}

void PathMap::breadth_first(const View& view, std::span<const int> from, const Terrain& terrain) {
    const char* cells = flat(view);
    std::fill(dist.begin(), dist.end(), UNREACHED);
    // Marks every cell of `dist` as rewritten, so the next `clear_small` restores the whole grid.
    reached_count = EVERY_CELL;
    std::size_t head = 0;
    std::size_t tail = 0;
    for (const int start : from) {
        dist[static_cast<std::size_t>(start)] = 0;
        parent[static_cast<std::size_t>(start)] = -1;
        // All starts begin at distance 0 and are queued whatever their glyph, so a start is always
        // left.
        queue[tail++] = static_cast<std::int16_t>(start);
    }
    while (head < tail) {
        const int here = queue[head++];
        const int next_dist = dist[static_cast<std::size_t>(here)] + 1;
        for (const int offset : NEIGHBOURS) {
            const int there = here + offset;
            // Row 0, row 21, column 0 and column 77 are rock, so a cell we
            // expand is never on the border and `there` stays on the grid.
            auto& d = dist[static_cast<std::size_t>(there)];
            // With unit steps, the first time a cell is reached is already its shortest distance,
            // so later visits are dropped.
            if (d != UNREACHED) continue;
            const Pass p = terrain.of(cells[there]);
            if (p == Pass::Blocked) continue;
            d = next_dist;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            // Stop cells get a distance and a parent but are never queued, so paths end on them
            // instead of passing through.
            if (p == Pass::Through) queue[tail++] = static_cast<std::int16_t>(there);
        }
    }
}

void PathMap::cheapest(const View& view, int from, const Terrain& terrain) {
    const char* cells = flat(view);
    std::fill(dist.begin(), dist.end(), UNREACHED);
    reached_count = EVERY_CELL;
    using Entry = std::pair<int, int>;  // cost, cell
    // This is a min-heap on cost; ties pop the lower cell index first.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    dist[static_cast<std::size_t>(from)] = 0;
    parent[static_cast<std::size_t>(from)] = -1;
    open.emplace(0, from);
    while (!open.empty()) {
        const auto [cost, here] = open.top();
        open.pop();
        // Stale entries are skipped, because a cell may sit in the heap several times after its
        // cost was lowered.
        if (cost != dist[static_cast<std::size_t>(here)]) continue;
        // Stop cells are reached but not expanded, except for the start.
        if (here != from && terrain.of(cells[here]) == Pass::Stop) continue;
        for (const int offset : NEIGHBOURS) {
            const int there = here + offset;
            const char g = cells[there];
            if (terrain.of(g) == Pass::Blocked) continue;
            // Entering costs the neighbour's glyph cost: at cost 2, stepping onto a glyph of cost
            // 3 gives 5.
            const int next = cost + terrain.cost_of(g);
            auto& d = dist[static_cast<std::size_t>(there)];
            // Only a strictly cheaper cost replaces the old one, so an equal-cost route keeps its
            // first parent.
            if (next >= d) continue;
            d = next;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            open.emplace(next, there);
        }
    }
}

void PathMap::cheapest_small(const View& view, std::span<const int> from, const Terrain& terrain,
                             bool toward, int limit) {
    // The filter ignores the cell and accepts any cost up to `limit`.
    const auto within = [limit](int, int cost) { return cost <= limit; };
    if (toward) {
        // `toward` picks the template instantiation at compile time rather than testing it inside
        // the visit.
        cheapest_small_visit<true>(view, from, terrain, within);
    } else {
        cheapest_small_visit<false>(view, from, terrain, within);
    }
}

void PathMap::costs_toward(const View& view, std::span<const int> from, const Terrain& terrain) {
    const auto everywhere = [](int, int) { return true; };
    // The filter accepts every cell at every cost, so the search is not limited.
    cheapest_small_visit<true, decltype(everywhere), false>(view, from, terrain, everywhere);
}

void PathMap::set_lasting_blocks(const View& view, const Terrain& ever_open) {
    int start[256];
    for (std::size_t g = 0; g < 256; ++g)
        start[g] = ever_open.code[g] == 0 ? LASTING_BLOCK : UNREACHED;
    const char* cells = flat(view);
    int* f = fresh.data();
    // Builds the per-cell baseline that `clear_small` copies into `dist`.
    for (int i = 0; i < GRID_CELLS; ++i) f[i] = start[static_cast<unsigned char>(cells[i])];
    // The baseline changed, so the next clear must copy all of it.
    reached_count = EVERY_CELL;
}

void PathMap::share_lasting_blocks(const PathMap& other) {
    // Adopts the other map's baseline and forces a full copy on the next clear.
    fresh = other.fresh;
    reached_count = EVERY_CELL;
}

void PathMap::clear_small() {
    // Scattered stores beat one sweep of the whole grid for a few cells only.
    constexpr int FEW = GRID_CELLS / 8;
    // Copies the whole baseline when every cell may be dirty or more than an eighth were reached.
    // Otherwise only the cells listed in `reached` are restored.
    if (reached_count == EVERY_CELL || reached_count > FEW) {
        std::copy(fresh.begin(), fresh.end(), dist.begin());
    } else {
        for (int i = 0; i < reached_count; ++i) {
            const auto spot = static_cast<std::size_t>(reached[static_cast<std::size_t>(i)]);
            dist[spot] = fresh[spot];
        }
    }
    // After the reset, nothing is dirty.
    reached_count = 0;
}

int key_between(int from, int to) {
    // Gets the key from the x and y difference: going from (5,3) to (6,2) gives dx 1 and dy -1.
    return key_for_step(index_x(to) - index_x(from), index_y(to) - index_y(from));
}

void append_path_to(const PathMap& from_start, int to, std::vector<int>& keys) {
    const std::size_t first = keys.size();
    // The walk stops at the start, whose parent is -1. Keys are gathered from the end back to the
    // start.
    for (int here = to; from_start.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int before = from_start.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(before, here));
        here = before;
    }
    // Reverses only the keys added by this call, so keys already in `keys` keep their order.
    std::reverse(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
}

void append_path_back(const PathMap& from_goal, int from, std::vector<int>& keys) {
    // Parents point toward the goal, so each step here→next is already in walking order and needs
    // no reversal.
    for (int here = from; from_goal.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int next = from_goal.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(here, next));
        here = next;
    }
}

}  // namespace delve::sim
