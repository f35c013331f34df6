/*
 * Writes delve-lab datasets into SQLite files through DatasetFile, whose State holds the
 * connection, the path for messages, a new dataset's temporary file and a reusable insert
 * statement. A caller opens with create or append and may ask held_seeds which seeds a bot already
 * has. It then calls add once per game and ends with commit, and every add lands in the one
 * transaction begun at opening. create builds the schema in a temporary file that commit puts in
 * place, while append locks the existing file for writing and checks its format first. Whatever is
 * not committed is rolled back, and the temporary file discarded, when State is destroyed.
 */
#include "lab/files/dataset_file.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "env/dataset.h"
#include "game/version.h"
#include "recording/whole_file.h"

namespace delve::lab {

// Run as it stands by create; SQLite keeps each CREATE statement's text, comments included, in its
// schema table, so a dataset carries these notes. UNIQUE (bot, seed) makes add fail on a seed the
// file already holds for that bot, which held_seeds lets a caller avoid.
const char* const DATASET_SCHEMA =
    "CREATE TABLE games (\n"
    "  seed         INTEGER NOT NULL,  -- the game's seed\n"
    "  bot          TEXT NOT NULL,     -- who played: runner, scorer, planner or solver\n"
    "  game_version TEXT NOT NULL,     -- the version of the game that played it\n"
    "  ending       TEXT NOT NULL,     -- victory, starvation or fight\n"
    "  killer       TEXT,              -- the monster's letter after a lost fight, else NULL\n"
    "  floor        INTEGER NOT NULL,  -- the last floor played: 1, 4, ... 25\n"
    "  score        INTEGER NOT NULL,\n"
    "  turns        INTEGER NOT NULL,  -- turns resolved\n"
    "  steps        INTEGER NOT NULL,  -- actions, steps into rock included\n"
    "  life         INTEGER NOT NULL,  -- at the end\n"
    "  energy       INTEGER NOT NULL,  -- at the end\n"
    "  knows_dice   INTEGER NOT NULL,  -- 1: played by a search that sees the dice\n"
    "  actions      BLOB NOT NULL,     -- two actions (0 to 8) a byte, the first in the low\n"
    "                                  -- four bits; an odd count ends with 15\n"
    "  UNIQUE (bot, seed)\n"
    ");\n"
    "CREATE TABLE metadata (           -- one row per command that wrote to the file\n"
    "  format_version INTEGER NOT NULL,\n"
    "  game_version   TEXT NOT NULL,\n"
    "  command        TEXT NOT NULL,   -- the command line\n"
    "  made           TEXT NOT NULL    -- when, in UTC: 2026-12-14T10:30:00Z\n"
    ");\n";

namespace {

// Takes the message from the connection's last error; sqlite3_open_v2 leaves the handle null only
// when it could not allocate one, hence the out-of-memory text.
std::string sqlite_error(sqlite3* db, const std::string& doing, const std::string& path) {
    return doing + " '" + path + "': " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

// Gives the current UTC time in the form of the metadata's made column; the 20 characters written
// fit the 32-byte buffer. gmtime_s and gmtime_r are the reentrant forms, and they take their
// arguments in opposite orders.
std::string now_utc() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A prepared statement, finalized when it goes.
class Statement {
  public:
    // When preparation fails, SQLite leaves stmt_ null, which operator bool reports; the cause is
    // then in sqlite3_errmsg of the connection.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    // Finalizing a null statement does nothing, so a failed preparation needs no special case
    // here.
    ~Statement() { sqlite3_finalize(stmt_); }
    // Copies are deleted so that each statement is finalized exactly once.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// Everything one DatasetFile touches. The insert statement must be finalized before the connection
// closes, because sqlite3_close refuses with SQLITE_BUSY while statements remain; close and commit
// both reset it first.
struct DatasetFile::State {
    sqlite3* db = nullptr;
    std::string path;           // as given, for messages
    files::ReplacingFile file;  // a new dataset's temporary file
    // Set by append; commit then has no temporary file to put in place.
    bool appending = false;
    // True between a BEGIN and its COMMIT, so that close knows to roll back.
    bool in_transaction = false;
    std::unique_ptr<Statement> insert;

    // Runs one or more statements; SQLite allocates the error message, which has to be freed with
    // sqlite3_free, and a null one is allowed there.
    bool exec(const char* sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = "cannot write '" + path + "': " + (message != nullptr ? message : "failed");
        sqlite3_free(message);
        return false;
    }

    void close() {
        insert.reset();
        if (db != nullptr) {
            // Drops games added but not committed, so an append that fails or is abandoned leaves
            // the file as it was.
            if (in_transaction) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
        in_transaction = false;
    }

    // Closes the database before the temporary file is discarded, taking the temporary path first.
    // A rollback journal SQLite may leave beside the temporary file is named after it with
    // -journal and is removed too; append has no temporary path and skips this.
    ~State() {
        close();
        const std::string temporary = file.temporary_path();
        file.discard();
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary + "-journal", ignored);
        }
    }
};

DatasetFile::DatasetFile() : state_(std::make_unique<State>()) {}
DatasetFile::~DatasetFile() = default;

// Opens a temporary file through ReplacingFile, builds an empty dataset in it and starts the
// transaction the adds go into.
DatasetFile::Opened DatasetFile::create(const std::string& path, std::string& error) {
    State& s = *state_;
    s.path = path;
    if (!s.file.open(path, error)) return Opened::CannotOpen;
    if (s.file.temporary_path().empty()) {
        error = "cannot write a dataset to '" + path + "': it is not a regular file";
        return Opened::CannotOpen;
    }
    // Without SQLITE_OPEN_CREATE, SQLite opens only a file that exists, here the one ReplacingFile
    // made; an empty file is taken as a new database.
    if (sqlite3_open_v2(s.file.temporary_path().c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        error = sqlite_error(s.db, "cannot create", path);
        return Opened::CannotOpen;
    }
    // The file is a temporary one until it is complete: a journal would
    // guard nothing.
    if (!s.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", error) ||
        !s.exec(DATASET_SCHEMA, error) || !s.exec("BEGIN", error)) {
        return Opened::CannotOpen;
    }
    // From here on, any failure before commit leaves the transaction for close to roll back.
    s.in_transaction = true;
    return Opened::Yes;
}

// Opens an existing dataset and holds its write lock until commit, so the seeds read and the games
// added belong together.
DatasetFile::Opened DatasetFile::append(const std::string& path, std::string& error) {
    State& s = *state_;
    s.path = path;
    s.appending = true;
    std::error_code ignored;
    // Checked before SQLite sees the path, so a missing file and a directory each get their own
    // message.
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = "cannot open '" + path + "': " +
                (std::filesystem::exists(path, ignored) ? "it is not a regular file"
                                                        : "No such file or directory");
        return Opened::CannotOpen;
    }
    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = sqlite_error(s.db, "cannot open", path);
        return Opened::CannotOpen;
    }
    // Readers hold the file a while (a loader reads its games in one
    // transaction), and another append may be writing: wait for them,
    // rather than give up the work when it is time to write.
    sqlite3_busy_timeout(s.db, DATASET_BUSY_MS);
    // Taken for writing at once, so that no other writer comes between the
    // check of the seeds and the games added.
    // A file SQLite cannot read as a database, or finds damaged, is no
    // dataset; any other failure is the file system's.
    auto refused = [&s, &path, &error]() {
        // Masking with 0xFF keeps the primary result code of an extended one. SQLITE_ERROR covers
        // a database without a metadata table, where preparing the query below fails with no such
        // table.
        const int code = sqlite3_errcode(s.db) & 0xFF;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_ERROR) {
            error = "'" + path + "' is not a dataset of delve-lab's: " + sqlite3_errmsg(s.db);
            return Opened::NotADataset;
        }
        error = sqlite_error(s.db, "cannot open", path);
        return Opened::CannotOpen;
    };
    // BEGIN IMMEDIATE takes the write lock now rather than at the first insert, waiting up to
    // DATASET_BUSY_MS for holders to let go.
    if (sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return refused();
    }
    // Set before the checks, so a refusal below still rolls back when State closes.
    s.in_transaction = true;
    Statement versions(s.db, "SELECT MIN(format_version), MAX(format_version) FROM metadata");
    if (!versions || sqlite3_step(versions.get()) != SQLITE_ROW) return refused();
    // MIN and MAX over an empty table still give one row, of NULLs; a metadata table with no rows
    // therefore counts as no dataset.
    if (sqlite3_column_type(versions.get(), 0) == SQLITE_NULL) {
        error = "'" + path + "' is not a dataset of delve-lab's: it has no metadata";
        return Opened::NotADataset;
    }
    const int low = sqlite3_column_int(versions.get(), 0);
    const int high = sqlite3_column_int(versions.get(), 1);
    // Every row must carry this build's format. The message names the version that differs: if
    // DATASET_FORMAT were 3, rows of 2 and 3 give low 2 and report 2, and rows of 3 and 4 give
    // high 4 and report 4.
    if (low != env::DATASET_FORMAT || high != env::DATASET_FORMAT) {
        error = "'" + path + "' is a dataset of format version " +
                std::to_string(low == env::DATASET_FORMAT ? high : low) +
                ", and this delve-lab writes version " + std::to_string(env::DATASET_FORMAT);
        return Opened::NotADataset;
    }
    return Opened::Yes;
}

std::vector<std::uint32_t> DatasetFile::held_seeds(const std::string& bot, std::uint32_t first,
                                                   std::uint32_t last, std::string& error) {
    State& s = *state_;
    std::vector<std::uint32_t> seeds;
    Statement query(
        s.db, "SELECT seed FROM games WHERE bot = ?1 AND seed BETWEEN ?2 AND ?3 ORDER BY seed");
    if (!query) {
        error = sqlite_error(s.db, "cannot read", s.path);
        return seeds;
    }
    // Seeds are bound as 64-bit integers because a uint32_t above 2147483647 would not fit
    // sqlite3_bind_int; BETWEEN includes both ends.
    sqlite3_bind_text(query.get(), 1, bot.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(query.get(), 2, first);
    sqlite3_bind_int64(query.get(), 3, last);
    int step = 0;
    while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
        seeds.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(query.get(), 0)));
    }
    // error is written only on failure, and the seeds read before it are still returned, so a
    // caller must test error rather than emptiness.
    if (step != SQLITE_DONE) error = sqlite_error(s.db, "cannot read", s.path);
    return seeds;
}

bool DatasetFile::add(const DatasetRow& row, std::string& error) {
    State& s = *state_;
    const GameEnd& end = row.end;
    const char* const ending = ending_name(end.ending);
    // ending_name gives null for a game that has not ended, and such a row is refused before the
    // database is touched.
    if (ending == nullptr) {
        error = "cannot write '" + s.path + "': the game of seed " + std::to_string(row.seed) +
                " has not ended in victory or death";
        return false;
    }
    // Prepared on the first add and reused by every later one; commit and close free it.
    if (!s.insert) {
        s.insert = std::make_unique<Statement>(
            s.db,
            "INSERT INTO games (seed, bot, game_version, ending, killer, floor, score, turns, "
            "steps, life, energy, knows_dice, actions) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        if (!*s.insert) {
            error = sqlite_error(s.db, "cannot write", s.path);
            return false;
        }
    }
    sqlite3_stmt* insert = s.insert->get();
    // Reset readies the statement for another run; all thirteen parameters are bound again below,
    // so nothing of the previous row remains.
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, row.seed);
    sqlite3_bind_text(insert, 2, row.bot.c_str(), -1, SQLITE_TRANSIENT);
    // SQLITE_STATIC binds without copying, so these texts must outlive the statement; the row's
    // strings and the local killer are copied with SQLITE_TRANSIENT.
    sqlite3_bind_text(insert, 3, GAME_VERSION, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, ending, -1, SQLITE_STATIC);
    // A killer of 0 is stored as NULL; any other is bound as a one-letter text of length 1.
    if (end.killer != 0) {
        const char killer[2] = {end.killer, '\0'};
        sqlite3_bind_text(insert, 5, killer, 1, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(insert, 5);
    }
    sqlite3_bind_int(insert, 6, end.floor);
    sqlite3_bind_int(insert, 7, end.score);
    sqlite3_bind_int(insert, 8, end.turns);
    sqlite3_bind_int64(insert, 9, row.steps);
    sqlite3_bind_int(insert, 10, end.life);
    sqlite3_bind_int(insert, 11, end.energy);
    sqlite3_bind_int(insert, 12, row.knows_dice ? 1 : 0);
    sqlite3_bind_blob(insert, 13, row.actions.data(), static_cast<int>(row.actions.size()),
                      SQLITE_TRANSIENT);
    // Fails, among other reasons, on a bot and seed the file already holds; only this statement is
    // undone, and the rows added before stay in the open transaction.
    if (sqlite3_step(insert) != SQLITE_DONE) {
        error = sqlite_error(s.db, "cannot write", s.path);
        return false;
    }
    return true;
}

bool DatasetFile::commit(const std::string& command_line, std::string& error) {
    State& s = *state_;
    {
        // The metadata row goes into the same transaction as the games, so the file never gains
        // games without the row naming the command that wrote them. The block finalizes this
        // statement before the connection closes.
        Statement note(s.db,
                       "INSERT INTO metadata (format_version, game_version, command, made) "
                       "VALUES (?1, ?2, ?3, ?4)");
        const std::string made = now_utc();
        if (note) {
            sqlite3_bind_int(note.get(), 1, env::DATASET_FORMAT);
            sqlite3_bind_text(note.get(), 2, GAME_VERSION, -1, SQLITE_STATIC);
            sqlite3_bind_text(note.get(), 3, command_line.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(note.get(), 4, made.c_str(), -1, SQLITE_TRANSIENT);
        }
        if (!note || sqlite3_step(note.get()) != SQLITE_DONE) {
            error = sqlite_error(s.db, "cannot write", s.path);
            return false;
        }
    }
    s.insert.reset();
    // A failed COMMIT leaves in_transaction set, so the destructor rolls back.
    if (!s.exec("COMMIT", error)) return false;
    s.in_transaction = false;
    if (sqlite3_close(s.db) != SQLITE_OK) {
        error = sqlite_error(s.db, "cannot write", s.path);
        return false;
    }
    s.db = nullptr;
    // An append is finished once committed. A new dataset was never synced by SQLite, since
    // synchronous is OFF, and ReplacingFile's commit puts the closed temporary file over path.
    return s.appending || s.file.commit(error);
}

}  // namespace delve::lab
