// The recordings of a batch's games: any game so far, in delve-lab's
// recording format, and every Nth game to finish written to a folder, one
// file a game, for `delve-lab replay` and the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "env/batch.h"

namespace delve::env {

// Game `i` of `batch` so far, its seed and every key it was sent, with the
// check value of each turn. A game that has terminated is finished (its
// keys end at the ending, as a game whose input ends there: status 0); any
// other is left open, as an interrupted game.
std::string recording_of(const Batch& batch, std::size_t i);

// A folder or a file that could not be made or written: the Python module
// raises it as OSError.
class RecordingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes every `every`th game to finish (terminated or truncated), counted
// in the order they finish, to `dir` as GAME-seed-SEED-TAG.rec: GAME its
// number among the finished games (6 digits at least), TAG a word drawn for
// this recorder, so that two environments, or a copy and its original,
// writing to one folder never take each other's names. A file is written
// whole or not at all, and never replaces another.
class GameRecorder {
  public:
    // Makes `dir` when it is missing; RecordingError when it cannot. `finished`:
    // the games that finished before (for a copy of an environment).
    // std::invalid_argument, in RECORD_EVERY_RULE's words, for an `every` out
    // of its range: 0 would divide by zero at the first game to finish.
    GameRecorder(std::size_t every, std::string dir, std::uint64_t finished = 0);

    // Counts game `i`, which has just finished, and writes it when its
    // number is a multiple of `every`. RecordingError when the write fails:
    // the game is counted all the same, and every file written before stays.
    void finished(const Batch& batch, std::size_t i);

    std::size_t every() const { return every_; }
    const std::string& dir() const { return dir_; }
    std::uint64_t finished_games() const { return finished_; }

  private:
    std::size_t every_;
    std::string dir_;
    std::uint64_t finished_;
    std::string tag_;
};

}  // namespace delve::env
