// A dataset of whole games in one SQLite file: a table of games, one row a
// game with its actions packed, and a table of what wrote the file. A new
// file is written whole beside its place, synced to the disk and renamed
// over it when complete (recording/whole_file.h); an append adds its games
// in one transaction, or none of them, waiting for readers that hold the
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game_end.h"

namespace delve::lab {

// One game of a dataset, as its row holds it.
struct DatasetRow {
    std::uint32_t seed = 0;
    std::string bot;
    GameEnd end;  // a victory or a death; a killer of 0 is NULL
    long long steps = 0;
    bool knows_dice = false;  // played by a search that sees the dice, not just the screen
    std::string actions;      // packed, two a byte
};

// How long an append waits for the readers and the writer that hold the
// file, in milliseconds, to begin and to commit.
constexpr int DATASET_BUSY_MS = 60000;

// The schema, as the docs show it.
extern const char* const DATASET_SCHEMA;

class DatasetFile {
  public:
    DatasetFile();
    ~DatasetFile();  // gives up unless committed
    DatasetFile(const DatasetFile&) = delete;
    DatasetFile& operator=(const DatasetFile&) = delete;

    // What opening a file can end in.
    enum class Opened { Yes, CannotOpen, NotADataset };

    // A new dataset, to take the place of `path` when committed.
    Opened create(const std::string& path, std::string& error);

    // An existing dataset of this format, to add games to in one
    // transaction. NotADataset when the file is no database, or no dataset,
    // or one of another format version.
    Opened append(const std::string& path, std::string& error);

    // The seeds from `first` to `last` that the file holds already for `bot`.
    std::vector<std::uint32_t> held_seeds(const std::string& bot, std::uint32_t first,
                                          std::uint32_t last, std::string& error);

    bool add(const DatasetRow& row, std::string& error);

    // Records who wrote the file and when, and puts it in place (a new file)
    // or commits the transaction (an append).
    bool commit(const std::string& command_line, std::string& error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace delve::lab
