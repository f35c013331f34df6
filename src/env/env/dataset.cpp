/*
 * Packs and unpacks the action lists of recorded games, and replays those games from seed and
 * actions. Each replay uses start_game and step_game under rules whose step limit is int's
 * maximum. The threaded functions give each pool thread a one-game Batch of its own, created when
 * the thread first needs it. Each job writes only its own rows or its own slot, so threads never
 * share a Batch. replay_transitions copies the screen before and, optionally, after every step
 * into the output rows, and check_games compares each replay's end with the expected one.
 */
#include "env/dataset.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace delve::env {

namespace {

// Replays step the game with no limit on steps: a dataset's game ends by
// victory or death.
constexpr StepRules replay_rules(Reward reward) {
    // With int's maximum as the limit, a replay is never truncated within any count of steps an
    // int can hold.
    return StepRules{reward, std::numeric_limits<int>::max()};
}

}  // namespace

GameEnd game_end(const Batch& batch, std::size_t i) {
    // Rebuilds the ending from the stored byte and the turns resolved.
    return delve::game_end(batch.games[i], static_cast<Ending>(batch.ending[i]), batch.turn[i]);
}

namespace {

// One game per thread, made when the thread first needs it.
struct ThreadGames {
    explicit ThreadGames(int threads) : games(static_cast<std::size_t>(threads)) {}
    Batch& of(std::size_t thread) {
        // Batch cannot be copied, so each is held by pointer. A thread reuses its game for later
        // jobs, since start_game resets it.
        if (!games[thread]) games[thread] = std::make_unique<Batch>(1);
        return *games[thread];
    }
    std::vector<std::unique_ptr<Batch>> games;
};

}  // namespace

std::string pack_actions(std::span<const std::uint8_t> actions) {
    // Three actions take (3 + 1) / 2 = 2 bytes.
    std::string packed((actions.size() + 1) / 2, '\0');
    for (std::size_t k = 0; k < actions.size(); k += 2) {
        const unsigned high = k + 1 < actions.size() ? actions[k + 1] : PACK_PAD;
        // Actions {2, 7, 5} give 2 | 7 << 4 = 0x72, then 5 | 15 << 4 = 0xF5.
        packed[k / 2] = static_cast<char>((actions[k] & 0x0Fu) | (high << 4));
    }
    return packed;
}

bool unpack_actions(std::string_view packed, std::size_t steps, std::vector<std::uint8_t>& out,
                    std::string& error) {
    // The length is checked before any byte is read, so packed[k / 2] stays in range.
    if (packed.size() != (steps + 1) / 2) {
        error = "its actions take " + std::to_string(packed.size()) + " bytes, not the " +
                std::to_string((steps + 1) / 2) + " of " + std::to_string(steps) + " steps";
        return false;
    }
    out.resize(steps);
    for (std::size_t k = 0; k < steps; ++k) {
        const auto byte = static_cast<std::uint8_t>(packed[k / 2]);
        // Even steps read the low four bits and odd steps the high four bits.
        const auto action = static_cast<std::uint8_t>(k % 2 == 0 ? byte & 0x0Fu : byte >> 4);
        if (action >= ACTIONS) {
            error = "its action " + std::to_string(k + 1) + " is " + std::to_string(action) +
                    ", not 0 to 8";
            return false;
        }
        out[k] = action;
    }
    // Only an odd count has a pad: 0xF5 from three actions passes, 0x85 does not.
    if (steps % 2 == 1 && static_cast<std::uint8_t>(packed.back()) >> 4 != PACK_PAD) {
        error = "its actions end in a pad that is not 15";
        return false;
    }
    return true;
}

bool replay_actions(Batch& batch, std::size_t i, std::uint32_t seed,
                    std::span<const std::uint8_t> actions, GameEnd& end, std::string& error) {
    const StepRules rules = replay_rules(Reward::Win);
    start_game(batch, i, seed);
    batch.keys[i].reserve(actions.size());
    for (std::size_t k = 0; k < actions.size(); ++k) {
        if (actions[k] >= ACTIONS) {
            error = "its action " + std::to_string(k + 1) + " is no action";
            return false;
        }
        // Checked before each step, so an action after the game's end fails rather than stepping
        // an ended game.
        if (batch.ended(i)) {
            error = "the game ends at step " + std::to_string(k) + " of " +
                    std::to_string(actions.size());
            return false;
        }
        step_game(batch, i, actions[k], rules);
    }
    if (!batch.ended(i)) {
        error = "the game has not ended after its " + std::to_string(actions.size()) + " steps";
        return false;
    }
    end = game_end(batch, i);
    return true;
}

void replay_transitions(ThreadPool& pool, std::span<const ReplayJob> jobs, Reward reward,
                        const TransitionArrays& out) {
    ThreadGames games(pool.threads());
    const StepRules rules = replay_rules(reward);
    // Chunks of one job each, with the thread's index choosing its game.
    parallel_for(pool, jobs.size(), 1, [&](std::size_t j, std::size_t, std::size_t thread) {
        Batch& batch = games.of(thread);
        const ReplayJob& job = jobs[j];
        start_game(batch, 0, job.seed);
        batch.keys[0].reserve(job.actions.size());
        std::size_t k = job.first_row;
        for (const std::uint8_t action : job.actions) {
            if (batch.ended(0)) break;  // checked when the dataset was opened
            // With rows_of, the k-th transition of all jobs goes to a shuffled row, and otherwise
            // to row k.
            const std::size_t row = out.rows_of != nullptr ? out.rows_of[k] : k;
            // The observation is copied before the step, so each row holds the screen the action
            // was taken on.
            std::memcpy(out.map + row * MAP_CELLS, batch.map.data(), MAP_CELLS);
            std::memcpy(out.status + row * STATUS_FIELDS, batch.status.data(),
                        STATUS_FIELDS * sizeof(std::int32_t));
            out.level_messages[row] = batch.level_messages[0];
            out.seed[row] = job.seed;
            out.turn[row] = batch.turn[0];
            out.action[row] = action;
            step_game(batch, 0, action, rules);
            out.reward[row] = static_cast<float>(batch.reward[0]);
            out.terminated[row] = batch.terminated[0];
            // The next observation is made only when next_map is set.
            if (out.next_map != nullptr) {
                std::memcpy(out.next_map + row * MAP_CELLS, batch.map.data(), MAP_CELLS);
                std::memcpy(out.next_status + row * STATUS_FIELDS, batch.status.data(),
                            STATUS_FIELDS * sizeof(std::int32_t));
                out.next_level_messages[row] = batch.level_messages[0];
            }
            ++k;
        }
    });
}

std::vector<std::size_t> check_games(ThreadPool& pool, std::span<const ReplayJob> jobs,
                                     std::span<const GameEnd> ends) {
    ThreadGames games(pool.threads());
    std::vector<std::uint8_t> wrong(jobs.size());
    parallel_for(pool, jobs.size(), 1, [&](std::size_t j, std::size_t, std::size_t thread) {
        GameEnd end;
        std::string error;
        // A job is wrong when its replay fails or ends differently than expected.
        wrong[j] =
            !replay_actions(games.of(thread), 0, jobs[j].seed, jobs[j].actions, end, error) ||
            !(end == ends[j]);
    });
    std::vector<std::size_t> out;
    // Collected after the parallel pass, so the indices come out in ascending order.
    for (std::size_t j = 0; j < wrong.size(); ++j) {
        if (wrong[j] != 0) out.push_back(j);
    }
    return out;
}

}  // namespace delve::env
