// Games for agents: a batch of games stepped one action at a time, each
// showing exactly what its screen shows, and telling apart what the screen
// does not. The arrays are laid out game by game, one array per field, so
// that the Python module hands each one to numpy as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "game/game_end.h"
#include "game/game_state.h"
#include "game/turn_by_turn.h"

namespace delve::env {

// The actions: 0 to 8 stand for the keys '1' to '9'.
constexpr int ACTIONS = 9;

// What a step's reward counts.
enum class Reward : std::uint8_t {
    Win,    // 1 for the step that wins, else 0
    Score,  // the score the step gained
};

// The numbers of the status line, in this order.
enum StatusField : std::uint8_t {
    STATUS_FLOOR,        // the floor number before "F"
    STATUS_LIFE,         // the life after "L"
    STATUS_ENERGY_TENS,  // the '*' of the gauge: full tens of energy
    STATUS_ENERGY_PLUS,  // 1 when the gauge ends with '+', 0 with '-'
    STATUS_FIELDS
};

constexpr std::size_t MAP_CELLS = std::size_t{MAP_ROWS} * MAP_COLS;

// What a screen can show: glyphs from rock (' ') to the last monster
// ('Z'); a floor from the first to the last, a life of 0 or more, up to the
// full tens of a full energy, the gauge's mark 0 or 1; at most one level
// message before a screen.
constexpr int GLYPH_LOW = ROCK;
constexpr int GLYPH_HIGH = MONSTER_LAST;
constexpr std::int32_t STATUS_LOW[STATUS_FIELDS] = {1, 0, 0, 0};
constexpr std::int32_t STATUS_HIGH[STATUS_FIELDS] = {FLOOR_LIMIT - 1, 0x7FFFFFFF, ENERGY_FULL / 10,
                                                     1};
constexpr int LEVEL_MESSAGES_MAX = 1;

// What a step does besides its action.
struct StepRules {
    Reward reward = Reward::Win;
    int max_steps = 10000;  // steps (actions, taken or not) before a game is truncated
};

// An allocator that starts every array on a cache line of its own. A
// chunk of a multiple of 64 games then begins and ends on line boundaries
// in every array, so that two threads stepping neighbouring chunks never
// write to the same line (which would bounce it between their cores).
constexpr std::size_t CACHE_LINE = 64;

template <typename T>
struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <typename U>
    explicit LineAligned(const LineAligned<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{CACHE_LINE}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{CACHE_LINE}); }
    template <typename U>
    bool operator==(const LineAligned<U>&) const {
        return true;
    }
};

template <typename T>
using Column = std::vector<T, LineAligned<T>>;

// The games of a batch and everything they show and tell, one array per
// field, `size` games long.
struct Batch {
    explicit Batch(std::size_t count);
    // The games point at `silent`: a batch stays where it was made.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    std::size_t size;
    Column<GameState> games;  // each as play_key leaves it after a step

    // What the screen shows: the map as printed (the player as '@'), the
    // status line's numbers, and the "you gain level" lines printed since
    // the screen before. After a game's end: its last screen, unchanged.
    Column<std::uint8_t> map;     // [game][row][column]
    Column<std::int32_t> status;  // [game][StatusField]
    Column<std::int32_t> level_messages;

    // The last step's result.
    Column<double> reward;
    Column<std::uint8_t> terminated;  // 0 or 1: a victory or a death
    Column<std::uint8_t> truncated;   // 0 or 1: max_steps went by first

    // What the screen does not show: the game's seed, its turns, the whole
    // record, and how it ended.
    Column<std::uint32_t> seed;
    Column<std::int32_t> turn;  // turns resolved: steps into rock are none
    Column<std::int32_t> life;  // as the status line, but also after a fatal fight
    Column<std::int32_t> energy;
    Column<std::int32_t> max_life;
    Column<std::int32_t> guard_paren;
    Column<std::int32_t> guard_amp;
    Column<std::int32_t> score;
    Column<std::int32_t> level;
    Column<std::uint8_t> ending;  // Ending
    Column<std::uint8_t> killer;  // the letter of the monster that won a fight, else 0

    Column<std::int32_t> steps;  // steps of the game so far, for max_steps

    // The keys of each game so far, '1' to '9', one per step: with its seed,
    // the whole of a game, for its recording and for a copy of it.
    std::vector<std::string> keys;

    // The I/O of every game: no output, and no keys, so that an ending comes
    // back from play_key at once. Only ever read.
    SilentIo silent;

    // Whether game `i` has ended (terminated or truncated).
    bool ended(std::size_t i) const { return terminated[i] != 0 || truncated[i] != 0; }
};

// Starts game `i` afresh from `seed` and shows its first screen; the step's
// result is cleared (reward 0, neither terminated nor truncated).
void start_game(Batch& batch, std::size_t i, std::uint32_t seed);

// Plays one action (0 to 8) on game `i`, which must not have ended, as the
// key '1' + action: the turn is resolved, unless the step goes into rock,
// which resolves nothing and leaves the screen as it was. Only the cells
// that change are written: the player's old and new cells, or the whole map
// on a new floor.
void step_game(Batch& batch, std::size_t i, int action, const StepRules& rules);

// Asks the processor to fetch what stepping game `i` will touch: its record
// (`stage` 0), or the cells around its player (`stage` 1, once the record
// has arrived). A batch is stepped game after game, each fetched a few games
// ahead, so that its memory arrives before it is needed.
inline void prefetch_game(const Batch& batch, std::size_t i, int stage) {
#if defined(__GNUC__)
    const GameState& g = batch.games[i];
    const std::string& keys = batch.keys[i];
    if (stage == 0) {
        __builtin_prefetch(&g.floor);
        __builtin_prefetch(&g.rng_state);
        __builtin_prefetch(&keys, 1);
        return;
    }
    __builtin_prefetch(keys.data() + keys.size(), 1);  // where the step's key goes
    const int x = g.player_x;
    const int y = g.player_y;
    const std::uint8_t* map = batch.map.data() + i * MAP_CELLS + y * MAP_COLS + x;
    for (int dy = -1; dy <= 1; ++dy) {
        __builtin_prefetch(&g.map[y + dy][x - 1]);
        __builtin_prefetch(&g.map[y + dy][x + 1]);
        __builtin_prefetch(map + dy * MAP_COLS - 1, 1);
        __builtin_prefetch(map + dy * MAP_COLS + 1, 1);
    }
#else
    (void)batch;
    (void)i;
    (void)stage;
#endif
}

// The key an action stands for, and back.
inline int key_of_action(int action) {
    return '1' + action;
}
inline bool is_action(long long value) {
    return value >= 0 && value < ACTIONS;
}

}  // namespace delve::env
