// Shortest ways over a floor, for the bots' planning and the solver's
// bounds: costs from or toward a set of cells, with what each glyph costs to
// enter, and the keys that walk a way found.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "grid/grid.h"

namespace delve::grid {

constexpr int UNREACHED = 0x7FFFFFFF;
constexpr int SMALL_COST_LIMIT = 15;

// How a search treats a glyph.
enum class Pass : std::uint8_t {
    Blocked,  // never entered
    Through,  // entered and left again
    Stop,     // entered as a goal, not left (the stairs leave the floor; a monster is a fight)
};

// A glyph's treatment and, for weighted searches, the cost of entering it.
struct Terrain {
    Pass pass[256] = {};
    int cost[256] = {};
    // Both in one byte for the fast search: 0 when blocked, else the cost
    // (at most SMALL_COST_LIMIT), with STOP_BIT for a goal that is not left.
    std::uint8_t code[256] = {};
    static constexpr std::uint8_t STOP_BIT = 0x80;
    Terrain();  // everything blocked
    void set(char glyph, Pass p, int c = 1);
    Pass of(char glyph) const { return pass[static_cast<unsigned char>(glyph)]; }
    int cost_of(char glyph) const { return cost[static_cast<unsigned char>(glyph)]; }
};

// What a search toward goals (PathMap::costs_toward) counts for the step
// onto a goal.
enum class GoalStep : std::uint8_t {
    // The cost of the goal's glyph, as for any other cell; standing on a
    // goal costs nothing more.
    Paid,
    // Nothing, as the game charges no energy for the step onto food or the
    // stairs. A goal's own cost is then what leaving it for a goal costs,
    // as it is for every other cell: nothing next to another goal, else the
    // step out and back. A goal that the terrain blocks gets none.
    Free,
};

// Distances from one cell to every cell, with each reached cell's previous
// cell on a shortest path. The start itself is always left, whatever it holds.
struct PathMap {
    std::vector<int> dist = std::vector<int>(GRID_CELLS, UNREACHED);
    std::vector<std::int16_t> parent = std::vector<std::int16_t>(GRID_CELLS, -1);
    std::vector<std::int16_t> queue = std::vector<std::int16_t>(GRID_CELLS);
    // The cells the last small search reached, which alone need clearing
    // before the next one; EVERY_CELL when they are not known.
    // Room for every cell once and every start once more.
    std::vector<std::int16_t> reached = std::vector<std::int16_t>(2 * GRID_CELLS);
    static constexpr int EVERY_CELL = -1;
    int reached_count = 0;
    // What a small search starts from: UNREACHED, or LASTING_BLOCK for the
    // cells set_lasting_blocks named, which no step can improve on.
    static constexpr int LASTING_BLOCK = -1;
    std::vector<int> fresh = std::vector<int>(GRID_CELLS, UNREACHED);

    // The cells whose glyph `ever_open` blocks are blocked for every small
    // search until the next call: the map must keep them so, and each
    // search's terrain must block them too. Searches then pass them over
    // without reading their glyph.
    void set_lasting_blocks(Rows rows, const Terrain& ever_open);
    // The same cells as another map's, for the same floor and searches.
    void share_lasting_blocks(const PathMap& other);

    // Every step costs 1.
    void breadth_first(Rows rows, int from, const Terrain& terrain);
    // From the nearest of several cells; each of them is left, whatever it holds.
    void breadth_first(Rows rows, std::span<const int> from, const Terrain& terrain);
    // Entering a cell costs its glyph's cost.
    void cheapest(Rows rows, int from, const Terrain& terrain);
    // The same for costs of at most SMALL_COST_LIMIT, from the nearest of
    // several cells, much faster. `toward` measures the way from every cell
    // to the starts instead: the cost of the cells after it, the start's
    // own cost included.
    // Cells dearer than `limit` are left unreached or dearer than they are.
    void cheapest_small(Rows rows, std::span<const int> from, const Terrain& terrain,
                        bool toward = false, int limit = UNREACHED);
    // The costs of cheapest_small toward `goals`, everywhere, without the
    // parents (left as they were): for maps that are only asked for costs.
    void costs_toward(Rows rows, std::span<const int> goals, const Terrain& terrain,
                      GoalStep step = GoalStep::Paid);
    // The same as cheapest_small, calling visit(cell, cost) as each cell's
    // cost becomes final, in order of cost; the search stops when it answers
    // false. Cells not yet final are unreached or dearer than they are.
    // Without PARENTS the parents are left as they were.
    template <bool TOWARD, typename Visit, bool PARENTS = true>
    void cheapest_small_visit(Rows rows, std::span<const int> from, const Terrain& terrain,
                              Visit visit) {
        small_search<TOWARD, PARENTS, true>(rows, from, terrain, visit);
    }

    int at(int index) const {
        const int d = dist[static_cast<std::size_t>(index)];
        return d < 0 ? UNREACHED : d;
    }

  private:
    // Every cell unreached again, at the cost of the cells reached last time
    // when they are few.
    void clear_small();
    // The search of cheapest_small_visit. The cells of `from` start at cost
    // 0; with STARTS_LEFT each of them is left whatever it holds, else they
    // are entered cells like any other, and one whose glyph stops a way is
    // not left.
    template <bool TOWARD, bool PARENTS, bool STARTS_LEFT, typename Visit>
    void small_search(Rows rows, std::span<const int> from, const Terrain& terrain, Visit visit);
};

template <bool TOWARD, bool PARENTS, bool STARTS_LEFT, typename Visit>
void PathMap::small_search(Rows rows, std::span<const int> from, const Terrain& terrain,
                           Visit visit) {
    // Raw pointers: the compiler cannot keep vector members in registers
    // across stores through char pointers.
    const char* cells = flat(rows);
    const std::uint8_t* code = terrain.code;
    int* d = dist.data();
    std::int16_t* up = parent.data();
    // Dial's algorithm: a ring of buckets, one per cost, as costs are small.
    // Each bucket has room for every entry it can ever hold (a cell enters
    // the buckets at most once per neighbour that lowers its cost, plus once
    // as a start), so entries are written without a check.
    constexpr std::size_t RING = SMALL_COST_LIMIT + 1;
    constexpr std::size_t ROOM = 9 * GRID_CELLS;
    // One set of buckets per thread serves all its searches, one at a time.
    thread_local std::vector<std::int16_t> room(RING * ROOM);
    std::int16_t* ring[RING];
    std::size_t sizes[RING] = {};
    for (std::size_t b = 0; b < RING; ++b) ring[b] = room.data() + b * ROOM;
    clear_small();
    // Searches without parents go everywhere they can: clearing all of the
    // map after them costs less than listing what they reach.
    constexpr bool LIST = PARENTS;
    std::int16_t* touched = reached.data();
    std::size_t touched_count = 0;
    std::size_t waiting = 0;
    for (const int start : from) {
        if (LIST) touched[touched_count++] = static_cast<std::int16_t>(start);
        d[start] = 0;
        if (PARENTS) up[start] = -1;
        ring[0][sizes[0]++] = static_cast<std::int16_t>(start);
        ++waiting;
    }

    for (int cost = 0; waiting > 0; ++cost) {
        const std::size_t slot = static_cast<std::size_t>(cost) % RING;
        const std::int16_t* bucket = ring[slot];
        // Entries go to other buckets only: every cost is at least 1.
        for (std::size_t i = 0; i < sizes[slot]; ++i) {
            const int here = bucket[i];
            --waiting;
            if (d[here] != cost) continue;
            if (!visit(here, cost)) {
                reached_count = LIST ? static_cast<int>(touched_count) : EVERY_CELL;
                return;
            }
            const std::uint8_t own = code[static_cast<unsigned char>(cells[here])];
            const bool is_start = STARTS_LEFT && cost == 0;  // every step costs at least 1
            if (!is_start && (own & Terrain::STOP_BIT) != 0) continue;
            const int own_cost = cost + (own & 0x7F);
            const auto relax = [&](int offset) {
                const int there = here + offset;
                const int was = d[there];
                // Most neighbours are reached already: every step costs at
                // least 1, so they are told apart before the glyph is read.
                if ((TOWARD ? own_cost : cost + 1) >= was) return;
                const std::uint8_t c = code[static_cast<unsigned char>(cells[there])];
                if (c == 0) return;
                const int next = TOWARD ? own_cost : cost + (c & 0x7F);
                if (!TOWARD && next >= was) return;
                if (LIST && was == UNREACHED) {
                    touched[touched_count++] = static_cast<std::int16_t>(there);
                }
                d[there] = next;
                if (PARENTS) up[there] = static_cast<std::int16_t>(here);
                const std::size_t to = static_cast<std::size_t>(next) % RING;
                ring[to][sizes[to]++] = static_cast<std::int16_t>(there);
                ++waiting;
            };
            relax(NEIGHBOURS[0]);
            relax(NEIGHBOURS[1]);
            relax(NEIGHBOURS[2]);
            relax(NEIGHBOURS[3]);
            relax(NEIGHBOURS[4]);
            relax(NEIGHBOURS[5]);
            relax(NEIGHBOURS[6]);
            relax(NEIGHBOURS[7]);
        }
        sizes[slot] = 0;
    }
    reached_count = LIST ? static_cast<int>(touched_count) : EVERY_CELL;
}

// Appends to `keys` the moves from the search's start to `to`, in order.
void append_path_to(const PathMap& from_start, int to, std::vector<int>& keys);

// Appends the moves from `from` to the search's start, following the parents
// of a search that started at the goal (moves are symmetric).
void append_path_back(const PathMap& from_goal, int from, std::vector<int>& keys);

}  // namespace delve::grid
