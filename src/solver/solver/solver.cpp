#include "solver/solver.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "input/movement.h"
#include "rules/turn.h"
#include "solver/floor_maps.h"

namespace delve::solver {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t EXIT_BATCH = 8;  // descents weighed against each other at a time
// In a search for score, what a point of score weighs against the state's
// other values (state_value): a point is worth as much as 2 of energy.
constexpr long long SCORE_WEIGHT = 16;

// Everything of a state but its map: what a turn changes.
struct Scalars {
    std::uint32_t rng = 0;
    int life = 0;
    int energy = 0;
    int max_life = 0;
    int guard_paren = 0;
    int guard_amp = 0;
    int score = 0;
    int level = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

Scalars scalars_of(const GameState& g) {
    return Scalars{g.rng_state,
                   g.life,
                   g.energy,
                   g.max_life,
                   g.guard_paren,
                   g.guard_amp,
                   g.score,
                   g.level,
                   static_cast<std::int16_t>(g.player_x),
                   static_cast<std::int16_t>(g.player_y)};
}

void load(GameState& g, const Scalars& s) {
    g.rng_state = s.rng;
    g.life = s.life;
    g.energy = s.energy;
    g.max_life = s.max_life;
    g.guard_paren = s.guard_paren;
    g.guard_amp = s.guard_amp;
    g.score = s.score;
    g.level = s.level;
    g.player_x = s.x;
    g.player_y = s.y;
}

// Whether two states agree on everything but life and energy, the map
// aside; and their key's hash.
bool same_but_life_and_energy(const Scalars& a, const Scalars& b) {
    return a.rng == b.rng && a.max_life == b.max_life && a.guard_paren == b.guard_paren &&
           a.guard_amp == b.guard_amp && a.score == b.score && a.level == b.level && a.x == b.x &&
           a.y == b.y;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ULL;
}

std::uint64_t key_hash(const Scalars& s, std::uint32_t set) {
    std::uint64_t h = mix(s.rng, set);
    h = mix(h, static_cast<std::uint32_t>(s.max_life));
    h = mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.guard_paren)) << 32) |
                   static_cast<std::uint32_t>(s.guard_amp));
    h = mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.score)) << 32) |
                   static_cast<std::uint32_t>(s.level));
    return mix(h, (static_cast<std::uint64_t>(static_cast<std::uint16_t>(s.x)) << 16) |
                      static_cast<std::uint16_t>(s.y));
}

// At least as much life and energy.
bool covers(const Scalars& a, const Scalars& b) {
    return a.life >= b.life && a.energy >= b.energy;
}

// How promising a state is: the energy it could reach the stairs with, then
// its life, then what helps in fights.
long long state_value(const FloorMaps& maps, const Scalars& s, const std::uint64_t* eaten) {
    const int energy = energy_at_stairs(maps, cell_index(s.x, s.y), s.energy, eaten);
    return 8LL * energy + 2LL * std::min(s.life, 60) + s.max_life +
           2LL * (s.guard_paren + s.guard_amp);
}

// The sets of special cells stepped on (items taken, monsters fought), each
// kept once and named by a number.
class SetPool {
  public:
    explicit SetPool(int bits) : words_(static_cast<std::size_t>(std::max(1, (bits + 63) / 64))) {
        scratch_.assign(words_, 0);
        intern();  // the empty set is 0
    }
    const std::uint64_t* words(std::uint32_t set) const { return &pool_[set * words_]; }
    std::size_t word_count() const { return words_; }

    std::uint32_t with(std::uint32_t set, int bit) {
        const auto b = static_cast<std::size_t>(bit);
        const std::uint64_t mask = std::uint64_t{1} << (b % 64);
        if ((words(set)[b / 64] & mask) != 0) return set;
        std::copy_n(words(set), words_, scratch_.begin());
        scratch_[b / 64] |= mask;
        return intern();
    }

  private:
    std::uint32_t intern() {
        std::uint64_t h = 0;
        for (const std::uint64_t w : scratch_) h = mix(h, w);
        auto [head, fresh] = heads_.try_emplace(h, NONE);
        for (std::uint32_t id = head->second; id != NONE; id = next_[id]) {
            if (std::equal(scratch_.begin(), scratch_.end(), words(id))) return id;
        }
        const auto id = static_cast<std::uint32_t>(next_.size());
        pool_.insert(pool_.end(), scratch_.begin(), scratch_.end());
        next_.push_back(head->second);
        head->second = id;
        return id;
    }

    std::size_t words_;
    std::vector<std::uint64_t> pool_;
    std::vector<std::uint64_t> scratch_;
    std::unordered_map<std::uint64_t, std::uint32_t> heads_;
    std::vector<std::uint32_t> next_;
};

// What the whole search may spend, and what it has.
struct Budget {
    Limits limits;
    Clock::time_point start = Clock::now();
    long long states = 0;
    long long descents = 0;
    const char* stopped = nullptr;
    bool beam_cut = false;
    int deepest_floor = 0;

    bool spent() {
        if (stopped != nullptr) return true;
        if (states >= limits.max_states) stopped = "max-states";
        if ((states & 255) == 0 && seconds() >= limits.max_seconds) stopped = "max-seconds";
        return stopped != nullptr;
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
};

// A step onto the stairs: from which state, with which key, and the state
// right after the turn (before the next floor is laid out).
struct Exit {
    std::uint32_t from = NONE;
    char key = 0;
    Scalars after;
};

// One floor searched breadth-first, a turn count at a time, with the states
// of each turn that no other covers.
class FloorSearch {
  public:
    // With `for_score`, the beam ranks states by their score first, and the
    // stairs out of the last floor are exits like any other, all of them
    // found, rather than a win that ends the search.
    FloorSearch(const GameState& start, FloorMaps maps, Budget& budget, GameIo& io,
                bool for_score = false)
        : maps_(std::move(maps)),
          sets_(maps_.specials),
          budget_(budget),
          base_(start),
          for_score_(for_score) {
        cell(base_, base_.player_x, base_.player_y) = FLOOR;
        base_.io = &io;
        work_ = base_;
        const Scalars first = scalars_of(start);
        nodes_.push_back(Node{first, NONE, 0, 0});
        if (may_leave(maps_, cell_index(first.x, first.y), first.energy)) layer_.push_back(0);
    }

    // Plays turns until `want` new descents are found, the floor is left
    // for good (a win) or the search is over.
    std::vector<Exit> more_exits(std::size_t want) {
        std::vector<Exit> found;
        while (!layer_.empty() && found.size() < want && !win_.has_value() && !budget_.spent()) {
            next_turn(found);
        }
        return found;
    }

    const std::optional<Exit>& win() const { return win_; }

    // The keys from the floor's start to the exit, its own included.
    std::string keys_to(const Exit& exit) const {
        std::string keys(1, exit.key);
        for (std::uint32_t id = exit.from; nodes_[id].parent != NONE; id = nodes_[id].parent) {
            keys += nodes_[id].key;
        }
        std::reverse(keys.begin(), keys.end());
        return keys;
    }

  private:
    struct Node {
        Scalars s;
        std::uint32_t parent;
        std::uint32_t set;  // the special cells stepped on
        char key;           // the key from the parent
    };
    struct Candidate {
        Node node;
        std::uint32_t next_same = NONE;  // the next candidate of the same hash
        bool dead = false;               // covered by a later one
        long long value = 0;
    };

    void next_turn(std::vector<Exit>& found) {
        candidates_.clear();
        table_.clear();
        for (const std::uint32_t id : layer_) {
            if (budget_.spent()) break;
            ++budget_.states;
            expand(id, found);
            if (win_.has_value()) return;
        }
        std::vector<std::uint32_t> kept;
        for (std::uint32_t c = 0; c < candidates_.size(); ++c) {
            if (!candidates_[c].dead) kept.push_back(c);
        }
        const auto beam = static_cast<std::size_t>(budget_.limits.beam);
        if (beam > 0 && kept.size() > beam) {
            budget_.beam_cut = true;
            for (const std::uint32_t c : kept) {
                Candidate& cand = candidates_[c];
                cand.value = state_value(maps_, cand.node.s, sets_.words(cand.node.set));
                if (for_score_) cand.value += SCORE_WEIGHT * cand.node.s.score;
            }
            // Ties go to the earlier candidate, and the kept ones stay in
            // their order, so that every standard library keeps the same.
            std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(beam),
                             kept.end(), [&](std::uint32_t a, std::uint32_t b) {
                                 const long long va = candidates_[a].value;
                                 const long long vb = candidates_[b].value;
                                 return va != vb ? va > vb : a < b;
                             });
            kept.resize(beam);
            std::sort(kept.begin(), kept.end());
        }
        layer_.clear();
        for (const std::uint32_t c : kept) {
            layer_.push_back(static_cast<std::uint32_t>(nodes_.size()));
            nodes_.push_back(candidates_[c].node);
        }
    }

    void expand(std::uint32_t id, std::vector<Exit>& found) {
        const Node node = nodes_[id];
        // The map as this state left it: the special cells stepped on are floor.
        touched_.clear();
        const std::uint64_t* eaten = sets_.words(node.set);
        for (std::size_t w = 0; w < sets_.word_count(); ++w) {
            for (std::uint64_t bits = eaten[w]; bits != 0; bits &= bits - 1) {
                const auto bit = static_cast<int>(w * 64) + std::countr_zero(bits);
                touched_.push_back(special_cell(bit));
            }
        }
        for (const std::size_t at : touched_)
            work_.map[at / grid::GRID_WIDTH][at % grid::GRID_WIDTH] = FLOOR;

        for (int key = '1'; key <= '9'; ++key) {
            load(work_, node.s);
            if (!move_player(work_, key)) continue;
            TurnOutcome outcome = TurnOutcome::Continue;
            try {
                outcome = resolve_turn(work_);
            } catch (const GameOver&) {
                continue;
            }
            const Scalars after = scalars_of(work_);
            if (outcome == TurnOutcome::Descend) {
                const Exit exit{id, static_cast<char>(key), after};
                if (base_.floor + FLOOR_STEP >= FLOOR_LIMIT && !for_score_) {
                    win_ = exit;
                    break;
                }
                found.push_back(exit);
                continue;
            }
            const std::size_t at = cell_index(work_.player_x, work_.player_y);
            if (!may_leave(maps_, at, after.energy)) continue;
            std::uint32_t set = node.set;
            if (maps_.special[at] >= 0) set = sets_.with(set, maps_.special[at]);
            offer(Node{after, id, set, static_cast<char>(key)});
        }

        for (const std::size_t at : touched_) {
            work_.map[at / grid::GRID_WIDTH][at % grid::GRID_WIDTH] =
                base_.map[at / grid::GRID_WIDTH][at % grid::GRID_WIDTH];
        }
    }

    std::size_t special_cell(int bit) {
        if (special_cells_.empty()) {
            special_cells_.resize(static_cast<std::size_t>(maps_.specials));
            for (std::size_t i = 0; i < grid::GRID_CELLS; ++i) {
                const int special = maps_.special[i];
                if (special >= 0) special_cells_[static_cast<std::size_t>(special)] = i;
            }
        }
        return special_cells_[static_cast<std::size_t>(bit)];
    }

    // Adds a state to the next turn's, unless one there covers it; drops
    // those it covers.
    void offer(const Node& node) {
        auto [head, fresh] = table_.try_emplace(key_hash(node.s, node.set), NONE);
        for (std::uint32_t c = head->second; c != NONE; c = candidates_[c].next_same) {
            Candidate& other = candidates_[c];
            if (other.dead || other.node.set != node.set ||
                !same_but_life_and_energy(other.node.s, node.s)) {
                continue;
            }
            if (covers(other.node.s, node.s)) return;
            if (covers(node.s, other.node.s)) other.dead = true;
        }
        candidates_.push_back(Candidate{node, head->second});
        head->second = static_cast<std::uint32_t>(candidates_.size() - 1);
    }

    FloorMaps maps_;
    SetPool sets_;
    Budget& budget_;
    GameState base_;  // the floor as laid out
    GameState work_;  // where turns are played
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> layer_;  // the states of the turn to expand
    std::vector<Candidate> candidates_;
    std::unordered_map<std::uint64_t, std::uint32_t> table_;
    std::vector<std::size_t> touched_;
    std::vector<std::size_t> special_cells_;
    std::optional<Exit> win_;
    bool for_score_ = false;
};

// Descents already tried from one floor, to skip those another covers.
class ExitTable {
  public:
    // Whether a descent as good as this one was seen; records it if not.
    bool seen(const Scalars& s) {
        Scalars key = s;
        key.x = key.y = 0;  // the next floor puts the player at its start anyway
        std::vector<Scalars>& same = table_[key_hash(key, 0)];
        for (const Scalars& other : same) {
            if (same_but_life_and_energy(other, key) && covers(other, key)) return true;
        }
        same.push_back(key);
        return false;
    }

  private:
    std::unordered_map<std::uint64_t, std::vector<Scalars>> table_;
};

class Search {
  public:
    explicit Search(const Limits& limits) { budget_.limits = limits; }

    // Searches the floor of `start` and, depth first, the floors below its
    // descents; on a win, `keys` are the keys from `start` to the end.
    bool floor(const GameState& start, FloorMaps maps, std::string& keys) {
        budget_.deepest_floor = std::max(budget_.deepest_floor, start.floor);
        FloorSearch search(start, std::move(maps), budget_, silent_.io);
        ExitTable tried;
        for (;;) {
            std::vector<Exit> exits = search.more_exits(EXIT_BATCH);
            if (search.win().has_value()) {
                keys = search.keys_to(*search.win());
                return true;
            }
            if (exits.empty()) return false;

            struct Next {
                std::size_t exit;
                std::unique_ptr<GameState> g;
                FloorMaps maps;
                long long value;
            };
            std::vector<Next> next;
            for (std::size_t e = 0; e < exits.size(); ++e) {
                const Scalars& after = exits[e].after;
                if (tried.seen(after)) continue;
                auto g = std::make_unique<GameState>();
                load(*g, after);
                g->floor = start.floor + FLOOR_STEP;
                generate_floor(*g);
                ++budget_.descents;
                FloorMaps below = floor_maps(*g);
                const std::size_t at = cell_index(g->player_x, g->player_y);
                if (!may_leave(below, at, after.energy)) continue;
                const long long value = state_value(below, scalars_of(*g), nullptr);
                next.push_back(Next{e, std::move(g), std::move(below), value});
            }
            std::stable_sort(next.begin(), next.end(),
                             [](const Next& a, const Next& b) { return a.value > b.value; });
            for (Next& n : next) {
                std::string below;
                if (floor(*n.g, std::move(n.maps), below)) {
                    keys = search.keys_to(exits[n.exit]) + below;
                    return true;
                }
                if (budget_.stopped != nullptr) return false;
            }
        }
    }

    Budget& budget() { return budget_; }
    GameIo& io() { return silent_.io; }

  private:
    Budget budget_;
    SilentIo silent_;
};

// ---- The search for the best score ----

// How promising a descent is before its floor is laid out: its score, then
// the energy it carries down, its life and what helps in fights.
long long exit_value(const Scalars& s) {
    return SCORE_WEIGHT * s.score + 8LL * std::min(s.energy, ENERGY_FULL) +
           2LL * std::min(s.life, 60) + s.max_life + 2LL * (s.guard_paren + s.guard_amp);
}

// A way to the start of a floor: the state right after the step onto the
// stairs above it, before the floor is laid out, and the keys from the
// search's start.
struct Line {
    Scalars after;
    std::string keys;
    long long value = 0;
};

// Sorts `lines` best first, ties in their order, and keeps at most `keep`;
// whether it left any out.
bool keep_best(std::vector<Line>& lines, std::size_t keep) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.value > b.value; });
    if (lines.size() <= keep) return false;
    lines.resize(keep);
    return true;
}

// Beams over floors: each pass searches `width` floors at each depth, whole,
// and goes down the best descents they found; a depth whose floors have no
// way down is left for the next `width` descents of the depth above. Passes
// widen (1, 2, 4, ... floors, then the beam of each turn) until one leaves
// nothing out or the states run out, and the best win of them all is par.
class ScoreSearch {
  public:
    explicit ScoreSearch(const Limits& limits) { budget_.limits = limits; }

    // Passes until one leaves nothing out (or the states run out): each
    // widens what cut the one before, the floors searched per depth while
    // descents were left out, else the beam of each turn.
    void run(const GameState& start) {
        std::size_t width = budget_.limits.beam == 0 ? std::numeric_limits<std::size_t>::max() : 1;
        for (;;) {
            budget_.beam_cut = false;
            const bool width_cut = pass(start, width);
            if (budget_.stopped != nullptr) return;
            if (width_cut) {
                width *= 2;
            } else if (budget_.beam_cut) {
                budget_.limits.beam *= 2;
            } else {
                complete_ = true;
                return;
            }
        }
    }

    const std::optional<Line>& best() const { return best_; }
    // The last pass left nothing out and was not stopped.
    bool complete() const { return complete_; }
    Budget& budget() { return budget_; }
    GameIo& io() { return silent_.io; }

  private:
    struct Depth {
        std::vector<Line> lines;  // best first
        std::size_t next = 0;     // the first not yet searched
    };

    // One pass; whether it left descents out.
    bool pass(const GameState& start, std::size_t width) {
        // Descents kept per depth: enough to come back to after dead ends.
        const std::size_t keep = width > (std::numeric_limits<std::size_t>::max() - 8) / 4
                                     ? std::numeric_limits<std::size_t>::max()
                                     : 4 * width + 8;
        bool cut = false;
        std::vector<Depth> depths(1);
        depths[0].lines.push_back(Line{scalars_of(start), std::string(), 0});
        while (!depths.empty() && budget_.stopped == nullptr) {
            const std::size_t depth = depths.size() - 1;
            Depth& here = depths.back();
            if (here.next >= here.lines.size()) {
                depths.pop_back();
                continue;
            }
            const std::size_t end = here.next + std::min(width, here.lines.size() - here.next);
            const int floor = start.floor + FLOOR_STEP * static_cast<int>(depth);
            const bool last = floor + FLOOR_STEP >= FLOOR_LIMIT;
            std::vector<Line> below;
            for (std::size_t i = here.next; i < end && budget_.stopped == nullptr; ++i) {
                cut |= search_floor(start, floor, here.lines[i], last, keep, below);
            }
            here.next = end;
            if (last) {
                bool won = false;
                for (Line& win : below) {
                    won = true;
                    if (!best_.has_value() || win.after.score > best_->after.score) {
                        best_ = std::move(win);
                    }
                }
                if (won) break;
                continue;
            }
            cut |= keep_best(below, keep);
            if (!below.empty()) depths.push_back(Depth{std::move(below), 0});
        }
        for (const Depth& depth : depths) cut |= depth.next < depth.lines.size();
        return cut;
    }

    // Searches the floor `line` goes down to (on the first, `start` itself)
    // and adds the descents out of it to `below`, at most `keep`, each
    // once; on the last floor, every win. Whether it left descents out.
    bool search_floor(const GameState& start, int floor, const Line& line, bool last,
                      std::size_t keep, std::vector<Line>& below) {
        auto g = floor == start.floor ? std::make_unique<GameState>(start)
                                      : std::make_unique<GameState>();
        if (floor != start.floor) {
            load(*g, line.after);
            g->floor = floor;
            generate_floor(*g);
            ++budget_.descents;
        }
        FloorMaps maps = floor_maps(*g);
        if (!may_leave(maps, cell_index(g->player_x, g->player_y), g->energy)) return false;
        budget_.deepest_floor = std::max(budget_.deepest_floor, floor);
        FloorSearch search(*g, std::move(maps), budget_, silent_.io, true);
        const std::vector<Exit> exits = search.more_exits(std::numeric_limits<std::size_t>::max());
        if (last) {
            // Only the best of this floor's wins can be par.
            const Exit* top = nullptr;
            for (const Exit& exit : exits) {
                if (top == nullptr || exit.after.score > top->after.score) top = &exit;
            }
            if (top != nullptr) {
                below.push_back(Line{top->after, line.keys + search.keys_to(*top), 0});
            }
            return false;
        }
        std::vector<std::size_t> order(exits.size());
        std::vector<long long> values(exits.size());
        for (std::size_t e = 0; e < exits.size(); ++e) {
            order[e] = e;
            values[e] = exit_value(exits[e].after);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
        ExitTable seen;
        std::size_t kept = 0;
        for (const std::size_t e : order) {
            if (seen.seen(exits[e].after)) continue;
            if (kept == keep) return true;
            below.push_back(Line{exits[e].after, line.keys + search.keys_to(exits[e]), values[e]});
            ++kept;
        }
        return false;
    }

    Budget budget_;
    SilentIo silent_;
    std::optional<Line> best_;
    bool complete_ = false;
};

// Plays `keys` from `start` as the driver plays them; the state after them
// when they win, or a fault of the search.
std::unique_ptr<GameState> played_to_win(const GameState& start, const std::string& keys,
                                         GameIo& io) {
    auto g = std::make_unique<GameState>(start);
    g->io = &io;
    TurnResult last = TurnResult::Played;
    for (const char key : keys) {
        if (last != TurnResult::Played && last != TurnResult::Descended) break;
        last = play_key(*g, key);
    }
    if (last != TurnResult::Won) {
        throw std::logic_error("the solver's keys do not win when played again");
    }
    return g;
}

}  // namespace

Result solve(const GameState& start, const Limits& limits) {
    auto search = std::make_unique<Search>(limits);
    Result result;
    std::string keys;
    const bool won = search->floor(start, floor_maps(start), keys);
    const Budget& budget = search->budget();
    result.states = budget.states;
    result.descents = budget.descents;
    result.beam_cut = budget.beam_cut;
    result.limit = budget.stopped;
    result.deepest_floor = budget.deepest_floor;
    if (won) {
        // Played again key by key, as the driver plays them: the win must hold.
        const auto g = played_to_win(start, keys, search->io());
        result.verdict = Verdict::Won;
        result.keys = std::move(keys);
        result.turns = static_cast<int>(result.keys.size());
        result.score = g->score;
        result.limit = nullptr;
    } else if (budget.stopped != nullptr || budget.beam_cut) {
        result.verdict = Verdict::Open;
    } else {
        result.verdict = Verdict::NoWin;
    }
    result.seconds = budget.seconds();
    return result;
}

Result best_score(const GameState& start, const Limits& limits) {
    auto search = std::make_unique<ScoreSearch>(limits);
    search->run(start);
    const Budget& budget = search->budget();
    Result result;
    result.states = budget.states;
    result.descents = budget.descents;
    result.beam_cut = budget.beam_cut;
    result.limit = budget.stopped;
    result.deepest_floor = budget.deepest_floor;
    const bool complete = search->complete();
    if (search->best().has_value()) {
        const Line& best = *search->best();
        // Played again key by key: the win and its score must hold.
        const auto g = played_to_win(start, best.keys, search->io());
        if (g->score != best.after.score) {
            throw std::logic_error(
                "the solver's keys do not score what it found when played again");
        }
        result.verdict = Verdict::Won;
        result.keys = best.keys;
        result.turns = static_cast<int>(result.keys.size());
        result.score = g->score;
        result.best = complete;
    } else {
        result.verdict = complete ? Verdict::NoWin : Verdict::Open;
    }
    result.seconds = budget.seconds();
    return result;
}

Limits score_limits() {
    Limits limits;
    limits.max_states = SCORE_STATES;
    limits.max_seconds = static_cast<double>(SECONDS_RULE.high);
    limits.beam = SCORE_BEAM;
    return limits;
}

Result solve_seed(std::uint32_t seed, Objective objective, long long max_states) {
    Limits limits = objective == Objective::Score ? score_limits() : Limits{};
    limits.max_states = max_states;
    limits.max_seconds = static_cast<double>(SECONDS_RULE.high);
    const GameState start = seed_start(seed);
    return objective == Objective::Score ? best_score(start, limits) : solve(start, limits);
}

}  // namespace delve::solver
