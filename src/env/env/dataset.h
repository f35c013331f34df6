// Datasets of whole games: a game is its seed and its actions, packed two to
// a byte, and every screen of it is made again by replaying them. The lab
// writes datasets (delve-lab dataset) and checks each game by replaying it
// here; the Python module reads them and replays their games, on threads, into
// the transitions an agent learns from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_pool.h"
#include "env/batch.h"

namespace delve::env {

// The version of the dataset's file format: its tables and the packing of
// its actions. A reader refuses a file of another version.
constexpr int DATASET_FORMAT = 1;

// The seeds kept out of every dataset made by default, for measuring agents
// on games they have never seen: HELD_OUT_FIRST to HELD_OUT_FIRST +
// HELD_OUT_COUNT - 1.
constexpr std::uint32_t HELD_OUT_FIRST = 3000000000U;
constexpr std::uint32_t HELD_OUT_COUNT = 1000;

// Two actions a byte, the first in the low four bits; an odd count ends with
// the high four bits at 15. Actions are 0 to 8.
constexpr std::uint8_t PACK_PAD = 15;
std::string pack_actions(std::span<const std::uint8_t> actions);

// The actions of `packed`, which must hold `steps` of them. False, with
// `error` set, when it does not: a wrong length, a value above 8, or a pad
// other than 15.
bool unpack_actions(std::string_view packed, std::size_t steps, std::vector<std::uint8_t>& out,
                    std::string& error);

// How game `i` of `batch` stands: how it ended, once it has (game/game_end.h).
GameEnd game_end(const Batch& batch, std::size_t i);

// Replays `actions` on game `i` of `batch` from the start of `seed`, which
// must end the game with its last action. False, with `error` set, when an
// action is no action, or the game ends before its last action or not at
// all; else `end` holds how it ended.
bool replay_actions(Batch& batch, std::size_t i, std::uint32_t seed,
                    std::span<const std::uint8_t> actions, GameEnd& end, std::string& error);

// Where the transitions of replayed games go: one row per step, the
// observation before the step's action (as Env shows it), the action, and
// what the step gave. Each array holds `rows` rows.
struct TransitionArrays {
    std::uint8_t* map;             // [row][MAP_ROWS][MAP_COLS]
    std::int32_t* status;          // [row][STATUS_FIELDS]
    std::int32_t* level_messages;  // [row]
    std::uint8_t* action;          // [row]
    float* reward;                 // [row]
    std::uint8_t* terminated;      // [row]: 1 on the step that ends the game
    std::uint32_t* seed;           // [row]
    std::int32_t* turn;            // [row]: turns resolved before the step
    // The observation after the step's action (the last screen shown, on
    // the step that ends the game), for offline learning; null: not made.
    std::uint8_t* next_map = nullptr;             // [row][MAP_ROWS][MAP_COLS]
    std::int32_t* next_status = nullptr;          // [row][STATUS_FIELDS]
    std::int32_t* next_level_messages = nullptr;  // [row]
    std::size_t rows;
    // Where the transitions go: the k-th of all the jobs' transitions to row
    // rows_of[k], a permutation of 0 to rows - 1 (to shuffle them as they
    // are made); null puts the k-th in row k.
    const std::uint32_t* rows_of = nullptr;
};

// A game to replay: its seed, its actions (unpacked) and the place of its
// first transition among all the jobs' (their rows, unless rows_of).
struct ReplayJob {
    std::uint32_t seed;
    std::span<const std::uint8_t> actions;
    std::size_t first_row;
};

// Replays every job into `out` on `pool`, each thread with a game of its
// own. The jobs' rows must lie within out.rows and not overlap.
void replay_transitions(ThreadPool& pool, std::span<const ReplayJob> jobs, Reward reward,
                        const TransitionArrays& out);

// Replays every job and checks that it ends as `ends` says, on `pool`. The
// indices of the jobs that do not, in order.
std::vector<std::size_t> check_games(ThreadPool& pool, std::span<const ReplayJob> jobs,
                                     std::span<const GameEnd> ends);

}  // namespace delve::env
