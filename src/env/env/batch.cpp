/*
 * Keeps a batch of games in arrays laid out field by field, and updates each game's slices of them
 * as the game starts and steps. start_game seeds a game, draws its whole map and status line,
 * copies its record, and clears the step's result. step_game plays one key with play_key, then
 * updates the counters, record, status and reward in that order, and redraws only what the turn's
 * result changed. Game i's map takes MAP_CELLS bytes from i * MAP_CELLS, and its status takes
 * STATUS_FIELDS numbers from i * STATUS_FIELDS.
 */
#include "env/batch.h"

#include <cstring>

#include "game/driver.h"

namespace delve::env {

// Every map cell starts as ROCK until start_game draws the game; the other arrays start at zero.
Batch::Batch(std::size_t count)
    : size(count),
      games(count),
      map(count * MAP_CELLS, static_cast<std::uint8_t>(ROCK)),
      status(count * STATUS_FIELDS),
      level_messages(count),
      reward(count),
      terminated(count),
      truncated(count),
      seed(count),
      turn(count),
      life(count),
      energy(count),
      max_life(count),
      guard_paren(count),
      guard_amp(count),
      score(count),
      level(count),
      ending(count),
      killer(count),
      steps(count),
      keys(count) {}

namespace {

std::uint8_t* map_of(Batch& batch, std::size_t i) {
    // Game i's cells start i * MAP_CELLS bytes in: for game 2, at 2 * MAP_CELLS.
    return batch.map.data() + i * MAP_CELLS;
}

std::size_t cell_at(int x, int y) {
    // Row-major: cell (3, 2) is 2 * MAP_COLS + 3.
    return static_cast<std::size_t>(y) * MAP_COLS + static_cast<std::size_t>(x);
}

// The whole screen's map: the floor as the record holds it, the player on it.
void show_map(Batch& batch, std::size_t i) {
    const GameState& g = batch.games[i];
    std::uint8_t* out = map_of(batch, i);
    for (int y = 0; y < MAP_ROWS; ++y) {
        // g.map is indexed by row, so each row is copied on its own.
        std::memcpy(out + cell_at(0, y), g.map[y], MAP_COLS);
    }
    // The player is written after the rows, over the floor cell the record holds under it.
    out[cell_at(g.player_x, g.player_y)] = static_cast<std::uint8_t>(PLAYER);
}

void show_status(Batch& batch, std::size_t i) {
    // The numbers the status line shows, from the game's own reading of them.
    const StatusLine line = status_line(batch.games[i]);
    std::int32_t* status = batch.status.data() + i * STATUS_FIELDS;
    status[STATUS_FLOOR] = line.floor;
    status[STATUS_LIFE] = line.life;
    status[STATUS_ENERGY_TENS] = line.energy.stars;
    status[STATUS_ENERGY_PLUS] = line.energy.plus ? 1 : 0;
}

// The record, which the screen does not show.
void tell_record(Batch& batch, std::size_t i) {
    const GameState& g = batch.games[i];
    batch.life[i] = g.life;
    batch.energy[i] = g.energy;
    batch.max_life[i] = g.max_life;
    batch.guard_paren[i] = g.guard_paren;
    batch.guard_amp[i] = g.guard_amp;
    batch.score[i] = g.score;
    batch.level[i] = g.level;
}

}  // namespace

void start_game(Batch& batch, std::size_t i, std::uint32_t seed) {
    GameState& g = batch.games[i];
    // seed_start replaces the whole state, so the game's io must be set again afterwards; every
    // game shares the batch's silent io.
    g = seed_start(seed);
    g.io = &batch.silent.io;
    show_map(batch, i);
    show_status(batch, i);
    batch.level_messages[i] = 0;
    batch.reward[i] = 0;
    batch.terminated[i] = 0;
    batch.truncated[i] = 0;
    batch.seed[i] = seed;
    batch.turn[i] = 0;
    tell_record(batch, i);
    batch.ending[i] = static_cast<std::uint8_t>(Ending::None);
    batch.killer[i] = 0;
    batch.steps[i] = 0;
    batch.keys[i].clear();
}

void step_game(Batch& batch, std::size_t i, int action, const StepRules& rules) {
    GameState& g = batch.games[i];
    const int from_x = g.player_x;
    const int from_y = g.player_y;
    const int score_before = g.score;
    // Read before play_key moves the player and changes score and level; the old cell is redrawn
    // and the deltas are taken from these.
    const int level_before = g.level;

    const TurnResult result = play_key(g, key_of_action(action));
    const bool terminated = result == TurnResult::Won || result == TurnResult::Died;
    const bool turned = result != TurnResult::Refused;
    // Any result but Refused counts as a turn, and only Played and Descended redraw the status, so
    // a won or lost game keeps its last status line.
    const bool shown = result == TurnResult::Played || result == TurnResult::Descended;

    // The numbers first, the bytes last: a byte written may alias anything,
    // so the compiler reloads what follows it.
    batch.keys[i].push_back(static_cast<char>(key_of_action(action)));
    // Counts every action, refused ones too, for truncation.
    const int steps = ++batch.steps[i];
    if (turned) ++batch.turn[i];
    tell_record(batch, i);
    if (shown) show_status(batch, i);
    // At most one level per turn; a screen not drawn again follows none.
    batch.level_messages[i] = result == TurnResult::Played ? g.level - level_before : 0;
    if (rules.reward == Reward::Win) {
        batch.reward[i] = result == TurnResult::Won ? 1.0 : 0.0;
    } else {
        // With Score, going from a score of 40 to 55 gives a reward of 15.
        batch.reward[i] = g.score - score_before;
    }

    switch (result) {
        case TurnResult::Refused:  // nothing happened, and the screen is not drawn again
            break;
        case TurnResult::Played: {
            std::uint8_t* map = map_of(batch, i);
            // A plain move changes only two cells: the old one becomes floor and the new one the
            // player.
            map[cell_at(from_x, from_y)] = static_cast<std::uint8_t>(FLOOR);
            map[cell_at(g.player_x, g.player_y)] = static_cast<std::uint8_t>(PLAYER);
            break;
        }
        case TurnResult::Descended:
            show_map(batch, i);
            break;
        case TurnResult::Won:
            batch.ending[i] = static_cast<std::uint8_t>(Ending::Victory);
            break;
        case TurnResult::Died: {
            // The ending and the killer's letter come from game_end, given the cause of death and
            // the turns resolved.
            const GameEnd end = delve::game_end(g, death_of(g), batch.turn[i]);
            batch.ending[i] = static_cast<std::uint8_t>(end.ending);
            batch.killer[i] = static_cast<std::uint8_t>(end.killer);
            break;
        }
    }
    batch.terminated[i] = terminated ? 1 : 0;
    // Truncation needs a game that did not end on this step: with max_steps 10000, a 10000th step
    // that neither wins nor dies sets truncated.
    batch.truncated[i] = !terminated && steps >= rules.max_steps ? 1 : 0;
}

}  // namespace delve::env
