/*
 * Runs the floor searches that fill a PathMap's dist and parent: breadth-first, a heap-based
 * cheapest search, and the entry points of the bucketed small-cost search, with the per-glyph
 * table that search reads. A small search starts from `fresh`, which set_lasting_blocks fills and
 * clear_small copies into dist. reached_count tells clear_small how much to restore, and the other
 * searches set it to EVERY_CELL. The append functions turn a finished search's parent chain into
 * move keys.
 */
#include "grid/paths.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace delve::grid {

Terrain::Terrain() {
    std::fill(std::begin(pass), std::end(pass), Pass::Blocked);
    std::fill(std::begin(cost), std::end(cost), 1);
}

void Terrain::set(char glyph, Pass p, int c) {
    const auto g = static_cast<unsigned char>(glyph);
    pass[g] = p;
    cost[g] = c;
    // Example: a cost of 40 is coded as 15 and a cost of 0 as 1, while `cost` keeps the exact
    // value for cheapest. A blocked glyph codes 0 whatever its cost.
    const int small = c < 1 ? 1 : (c > SMALL_COST_LIMIT ? SMALL_COST_LIMIT : c);
    code[g] = p == Pass::Blocked
                  ? 0
                  : static_cast<std::uint8_t>(small | (p == Pass::Stop ? Terrain::STOP_BIT : 0));
}

void PathMap::breadth_first(Rows rows, int from, const Terrain& terrain) {
    breadth_first(rows, std::span<const int>(&from, 1), terrain);
}

void PathMap::breadth_first(Rows rows, std::span<const int> from, const Terrain& terrain) {
    const char* cells = flat(rows);
    std::fill(dist.begin(), dist.end(), UNREACHED);
    // This search writes distances over the whole grid without listing them, so the next small
    // search must restore every cell.
    reached_count = EVERY_CELL;
    std::size_t head = 0;
    std::size_t tail = 0;
    for (const int start : from) {
        // Starts get no Pass check, so each one is expanded even when its glyph would block or
        // stop a way.
        dist[static_cast<std::size_t>(start)] = 0;
        parent[static_cast<std::size_t>(start)] = -1;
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
            // Cells leave the queue in distance order, so the first distance set for a cell is
            // already the shortest.
            if (d != UNREACHED) continue;
            const Pass p = terrain.of(cells[there]);
            if (p == Pass::Blocked) continue;
            d = next_dist;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            // A Stop cell gets its distance and parent but is never queued, so no way runs through
            // it.
            if (p == Pass::Through) queue[tail++] = static_cast<std::int16_t>(there);
        }
    }
}

void PathMap::cheapest(Rows rows, int from, const Terrain& terrain) {
    const char* cells = flat(rows);
    std::fill(dist.begin(), dist.end(), UNREACHED);
    reached_count = EVERY_CELL;
    using Entry = std::pair<int, int>;  // cost, cell
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    dist[static_cast<std::size_t>(from)] = 0;
    parent[static_cast<std::size_t>(from)] = -1;
    open.emplace(0, from);
    while (!open.empty()) {
        const auto [cost, here] = open.top();
        open.pop();
        // Skips stale heap entries, left behind when a cell's cost was lowered after they were
        // pushed.
        if (cost != dist[static_cast<std::size_t>(here)]) continue;
        // A Stop cell's cost is final but the cell is not expanded; the start is expanded whatever
        // it holds.
        if (here != from && terrain.of(cells[here]) == Pass::Stop) continue;
        for (const int offset : NEIGHBOURS) {
            const int there = here + offset;
            const char g = cells[there];
            if (terrain.of(g) == Pass::Blocked) continue;
            const int next = cost + terrain.cost_of(g);
            auto& d = dist[static_cast<std::size_t>(there)];
            // Only a strictly cheaper way replaces a cell's cost and parent. Example: entering a
            // cell of cost 1 and then one of cost 3 records 4 for the second.
            if (next >= d) continue;
            d = next;
            parent[static_cast<std::size_t>(there)] = static_cast<std::int16_t>(here);
            open.emplace(next, there);
        }
    }
}

void PathMap::cheapest_small(Rows rows, std::span<const int> from, const Terrain& terrain,
                             bool toward, int limit) {
    // Cells reach visit in order of cost, so answering false at the first cell dearer than limit
    // ends the search there.
    const auto within = [limit](int, int cost) { return cost <= limit; };
    if (toward) {
        cheapest_small_visit<true>(rows, from, terrain, within);
    } else {
        cheapest_small_visit<false>(rows, from, terrain, within);
    }
}

void PathMap::costs_toward(Rows rows, std::span<const int> goals, const Terrain& terrain,
                           GoalStep step) {
    const auto everywhere = [](int, int) { return true; };
    if (step == GoalStep::Paid) {
        small_search<true, false, true>(rows, goals, terrain, everywhere);
        return;
    }
    // A free step onto a goal: the way from every cell the terrain lets in
    // next to a goal costs nothing, and from there on the search is the
    // same. A goal's own cell is reached as any other.
    const char* cells = flat(rows);
    std::vector<int> next_to_goal;
    std::vector<bool> taken(GRID_CELLS, false);
    for (const int goal : goals) {
        for (const int offset : NEIGHBOURS) {
            const int n = goal + offset;
            // The bounds check keeps neighbours of goals near either end of the grid on it.
            // `taken` keeps each start to one entry, as the buckets allow one start entry per
            // cell.
            if (n < 0 || n >= GRID_CELLS || taken[static_cast<std::size_t>(n)]) continue;
            if (terrain.code[static_cast<unsigned char>(cells[n])] == 0) continue;
            taken[static_cast<std::size_t>(n)] = true;
            next_to_goal.push_back(n);
        }
    }
    // These starts are not left whatever they hold, so a neighbour whose glyph stops a way stays a
    // dead end. Example: a goal next to a floor cell of cost 1 gets 1, for the step onto that cell
    // and back.
    small_search<true, false, false>(rows, next_to_goal, terrain, everywhere);
}

void PathMap::set_lasting_blocks(Rows rows, const Terrain& ever_open) {
    int start[256];
    for (std::size_t g = 0; g < 256; ++g)
        start[g] = ever_open.code[g] == 0 ? LASTING_BLOCK : UNREACHED;
    const char* cells = flat(rows);
    int* f = fresh.data();
    for (int i = 0; i < GRID_CELLS; ++i) f[i] = start[static_cast<unsigned char>(cells[i])];
    // Forces the next clear_small to copy the whole of fresh.
    reached_count = EVERY_CELL;
}

void PathMap::share_lasting_blocks(const PathMap& other) {
    fresh = other.fresh;
    reached_count = EVERY_CELL;
}

void PathMap::clear_small() {
    // Scattered stores beat one sweep of the whole grid for a few cells only.
    constexpr int FEW = GRID_CELLS / 8;
    // Otherwise every cell a listed search changed is in `reached`, and all the other cells still
    // equal fresh.
    if (reached_count == EVERY_CELL || reached_count > FEW) {
        std::copy(fresh.begin(), fresh.end(), dist.begin());
    } else {
        for (int i = 0; i < reached_count; ++i) {
            const auto spot = static_cast<std::size_t>(reached[static_cast<std::size_t>(i)]);
            dist[spot] = fresh[spot];
        }
    }
    // Zero, so the next search lists its cells from the front of `reached`.
    reached_count = 0;
}

void append_path_to(const PathMap& from_start, int to, std::vector<int>& keys) {
    const std::size_t first = keys.size();
    // The walk stops at the start, whose parent is -1, so a `to` equal to the start appends
    // nothing.
    for (int here = to; from_start.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int before = from_start.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(before, here));
        here = before;
    }
    // Only the keys appended here are reversed so that they run from the start to `to`; earlier
    // keys keep their place.
    std::reverse(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
}

void append_path_back(const PathMap& from_goal, int from, std::vector<int>& keys) {
    // Each step already points toward the goal, so the keys need no reversal.
    for (int here = from; from_goal.parent[static_cast<std::size_t>(here)] >= 0;) {
        const int next = from_goal.parent[static_cast<std::size_t>(here)];
        keys.push_back(key_between(here, next));
        here = next;
    }
}

}  // namespace delve::grid
