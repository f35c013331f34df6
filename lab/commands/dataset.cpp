// delve-lab dataset: whole games played by a bot, or won by the solver, kept
// as their seeds and actions in one SQLite file for learning agents.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_rule.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"

#if defined(DELVE_HAVE_SQLITE)
#include "base/thread_pool.h"
#include "bots/play.h"
#include "env/dataset.h"
#include "game/driver.h"
#include "input/movement.h"
#include "lab/files/dataset_file.h"
#include "lab/survey/seed_range.h"
#include "solver/solver.h"
#endif

namespace delve::lab {

// Declared ahead because the option reading and running code below refer to the command, which is
// defined at the end.
const Command& dataset_command();

namespace {

#if defined(DELVE_HAVE_SQLITE)

constexpr std::uint32_t DEFAULT_FIRST = 1;
constexpr std::uint32_t DEFAULT_LAST = 10000;
// Finished games wait in memory until their block is played and only then go to the file, so this
// bounds how many rows are held at once.
constexpr long long BLOCK = 1LL << 16;  // games played between two writes
constexpr const char* SOLVER = "solver";

// The solver's search is limited by the states it expands, never by the
// clock, so that a dataset does not depend on the machine that made it.
constexpr double SOLVER_SECONDS = 604800;

// Everything the command line decides. The initial values here are what the command uses when an
// option is absent.
struct DatasetSetup {
    const char* bot_name = "planner";
    const bots::BotEntry* bot = nullptr;  // null for the solver
    const char* out = nullptr;
    std::uint32_t first = DEFAULT_FIRST;
    std::uint32_t last = DEFAULT_LAST;
    bool append = false;
    int jobs = default_threads();
    solver::Limits limits;
    std::string command_line;
};

// Rebuilds the command line as shell text for file.commit to store. Arguments made only of the
// listed characters go bare; all others, including an empty one, are single-quoted, with each
// inner quote written as '\''. Example: it's becomes 'it'\''s'.
std::string quoted_command_line(int argc, char** argv) {
    std::string line = "delve-lab";
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool plain =
            !arg.empty() && arg.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789-_=./:,+@%") == std::string::npos;
        line += ' ';
        if (plain) {
            line += arg;
        } else {
            line += '\'';
            for (const char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += '\'';
        }
    }
    return line;
}

std::optional<int> read_dataset_options(int argc, char** argv, DatasetSetup& setup) {
    const Command& command = dataset_command();
    // These locals take values that need checking or defaulting after parsing; the setup fields
    // get the rest directly.
    const char* seeds = nullptr;
    std::optional<long long> jobs;
    std::optional<long long> max_states;
    std::optional<long long> beam;
    const Option options[] = {
        text("--bot", "NAME", setup.bot_name, "a bot's name",
             "who plays: a bot of sim's, or 'solver' for the solver's wins (default planner)"),
        required(text("--out", "FILE", setup.out, "a file name", "the dataset to write")),
        text("--seeds", "A-B", seeds, "a range of seeds",
             "the seeds A to B (default 1-10000; the benchmark's held-out seeds, 3000000000 to "
             "3000000999, are best left out)"),
        flag("--append", setup.append,
             "add the games to FILE, an existing dataset, refusing seeds it holds for the bot"),
        number("--jobs", "J", jobs, JOBS_RULE, "threads (default: one per core)"),
        number("--max-states", "N", max_states, solver::STATES_RULE,
               "solver: states expanded per seed (default 3000000)"),
        number("--beam", "W", beam, solver::BEAM_RULE,
               "solver: states kept per turn of a floor (default 400)"),
    };
    if (const auto end = parse_options(command, options, argc, argv)) return end;
    if (seeds != nullptr && !read_seed_range(seeds, setup.first, setup.last)) {
        return usage_error(command,
                           "'%s' is not a range of seeds: give A-B, two whole numbers from 0 to "
                           "4294967295 with A no greater than B",
                           seeds);
    }
    // An absent --jobs keeps default_threads().
    setup.jobs = static_cast<int>(jobs.value_or(setup.jobs));
    setup.limits.max_states = max_states.value_or(setup.limits.max_states);
    setup.limits.beam = beam.value_or(setup.limits.beam);
    // The time limit is set whatever was given, so only states and beam bound the search.
    setup.limits.max_seconds = SOLVER_SECONDS;
    // For any name but "solver", a bot must exist and the solver's limits are refused; setup.bot
    // is left null only for the solver.
    if (std::strcmp(setup.bot_name, SOLVER) != 0) {
        setup.bot = bots::find_bot(setup.bot_name);
        if (setup.bot == nullptr) {
            std::string names;
            for (const bots::BotEntry* entry : bots::bots())
                names += std::string(" ") + entry->name;
            return usage_error(command, "there is no bot '%s'; the bots are:%s %s", setup.bot_name,
                               names.c_str(), SOLVER);
        }
        if (max_states || beam) {
            return usage_error(command, "--max-states and --beam are the solver's: give --bot %s",
                               SOLVER);
        }
    }
    // The line is quoted only after the options are accepted.
    setup.command_line = quoted_command_line(argc, argv);
    return std::nullopt;
}

// A game as played, made into its row: its move keys become actions, those
// after its ending (the key that closes it) are left out, and it is replayed
// from its actions alone, which must end it as it ended when played.
struct Game {
    bool kept = false;     // a row was made
    bool stalled = false;  // the bot stopped making progress: no row
    std::string mismatch;  // the replay ended otherwise: no row, and the run fails
    DatasetRow row;
};

// Replays the keys in slot 0 of the batch with a step limit of INT_MAX, so only the game's own
// ending stops it. A move key becomes action key - '1', so '1' is action 0. `played` is null for
// the solver, whose replay must end but is not compared with a played ending.
Game make_row(std::uint32_t seed, const std::string& keys, const GameEnd* played, bool knows_dice,
              const char* bot, env::Batch& batch) {
    Game game;
    std::vector<std::uint8_t> actions;
    actions.reserve(keys.size());
    env::start_game(batch, 0, seed);
    const env::StepRules rules{env::Reward::Win, std::numeric_limits<int>::max()};
    for (const char key : keys) {
        if (batch.ended(0)) break;
        if (!is_move_key(key)) continue;  // the game reads no turn from it
        const auto action = static_cast<std::uint8_t>(key - '1');
        actions.push_back(action);
        env::step_game(batch, 0, action, rules);
    }
    // Keys that run out before an ending count as a mismatch, which fails the whole run, not just
    // this seed.
    if (!batch.ended(0)) {
        game.mismatch = "seed " + std::to_string(seed) + ": the game has not ended after its " +
                        std::to_string(actions.size()) + " steps";
        return game;
    }
    const GameEnd end = env::game_end(batch, 0);
    // Every field of GameEnd that `said` prints goes into the mismatch text, so the message shows
    // where the two endings differ.
    if (played != nullptr && end != *played) {
        auto said = [](const GameEnd& e) {
            return std::to_string(static_cast<int>(e.ending)) + "/" + std::to_string(e.killer) +
                   " floor " + std::to_string(e.floor) + " score " + std::to_string(e.score) +
                   " turns " + std::to_string(e.turns) + " life " + std::to_string(e.life) +
                   " energy " + std::to_string(e.energy);
        };
        game.mismatch = "seed " + std::to_string(seed) +
                        ": its actions replay to another ending (" + said(end) + ", played " +
                        said(*played) + ")";
        return game;
    }
    game.kept = true;
    DatasetRow& row = game.row;
    row.seed = seed;
    row.bot = bot;
    row.end = end;
    row.steps = static_cast<long long>(actions.size());
    row.knows_dice = knows_dice;
    row.actions = env::pack_actions(actions);
    return game;
}

// Plays the seeds of one block, `count` from `first`, into their games, in
// seed order.
std::vector<Game> play_block(const DatasetSetup& setup, std::uint32_t first, long long count,
                             ThreadPool& pool, std::atomic<std::int64_t>& done) {
    // Each pool thread lazily makes its own one-game Batch and reuses its own key buffer, picked
    // by the thread index parallel_for passes. games[i] is written only by the job for seed
    // first+i, so results come back in seed order without locking. A solver seed with no win
    // leaves the default Game, which the caller counts as lost.
    std::vector<Game> games(static_cast<std::size_t>(count));
    std::vector<std::unique_ptr<env::Batch>> batches(static_cast<std::size_t>(pool.threads()));
    std::vector<std::string> keys(batches.size());
    parallel_for(pool, games.size(), 1, [&](std::size_t i, std::size_t, std::size_t thread) {
        if (!batches[thread]) batches[thread] = std::make_unique<env::Batch>(1);
        const auto seed = static_cast<std::uint32_t>(first + i);
        std::string& played_keys = keys[thread];
        played_keys.clear();
        if (setup.bot != nullptr) {
            const bots::GameRecord r =
                bots::play_one(*setup.bot, seed, bots::PlayOptions{}, &played_keys);
            // A bot game that ends because its input ran out is marked stalled and is not
            // replayed.
            if (r.end.ending == Ending::InputEnded) {
                games[i].stalled = true;
            } else {
                games[i] =
                    make_row(seed, played_keys, &r.end, false, setup.bot->name, *batches[thread]);
            }
        } else {
            const solver::Result result = solver::solve(seed_start(seed), setup.limits);
            if (result.verdict == solver::Verdict::Won) {
                games[i] = make_row(seed, result.keys, nullptr, true, SOLVER, *batches[thread]);
            }
        }
        // Every seed is counted, kept or not, so the bar reaches total.
        done.fetch_add(1);
    });
    return games;
}

int run_dataset(int argc, char** argv) {
    const Command& command = dataset_command();
    DatasetSetup setup;
    if (const auto end = read_dataset_options(argc, argv, setup)) return *end;

    DatasetFile file;
    std::string error;
    // --append opens an existing dataset, while the other path creates one. A file that is no
    // dataset is a usage error; any other failure is a file error.
    const DatasetFile::Opened opened =
        setup.append ? file.append(setup.out, error) : file.create(setup.out, error);
    if (opened != DatasetFile::Opened::Yes) {
        return fail(command, opened == DatasetFile::Opened::NotADataset ? EXIT_USAGE : EXIT_FILE,
                    "%s", error.c_str());
    }
    // Seeds in the range that the file already holds for this bot stop the run before any play. Up
    // to five are named; with 7 held, five show followed by ", ...".
    if (setup.append) {
        const std::vector<std::uint32_t> held =
            file.held_seeds(setup.bot_name, setup.first, setup.last, error);
        if (!error.empty()) return fail(command, EXIT_FILE, "%s", error.c_str());
        if (!held.empty()) {
            std::string some;
            for (std::size_t k = 0; k < held.size() && k < 5; ++k)
                some += (k ? ", " : "") + std::to_string(held[k]);
            if (held.size() > 5) some += ", ...";
            return fail(command, EXIT_USAGE,
                        "'%s' holds %zu of these seeds for %s already (%s); the file is "
                        "unchanged",
                        setup.out, held.size(), setup.bot_name, some.c_str());
        }
    }
    // Done in 64 bits so first + count - 1 cannot wrap. The overlap test includes both ends, and
    // the note only warns: the run goes on.
    const std::uint64_t last_held = std::uint64_t{env::HELD_OUT_FIRST} + env::HELD_OUT_COUNT - 1;
    if (setup.first <= last_held && setup.last >= env::HELD_OUT_FIRST) {
        say(command,
            "note: seeds %u to %" PRIu64
            " are the benchmark's held-out seeds; an agent trained on them is measured on games "
            "it has seen",
            env::HELD_OUT_FIRST, last_held);
    }

    // Done in long long so the range 0-4294967295 gives 4294967296 without overflow.
    const long long total = static_cast<long long>(setup.last) - setup.first + 1;
    ThreadPool pool(setup.jobs);
    Progress progress("games", total);
    long long rows = 0;
    long long stalled = 0;
    long long lost = 0;  // the solver found no win within its limits
    long long steps = 0;
    std::string mismatch;
    // No new block starts after a mismatch, but the block that holds one is still scanned to its
    // end; rows added so far stay uncommitted.
    for (long long offset = 0; offset < total && mismatch.empty(); offset += BLOCK) {
        const long long count = std::min(BLOCK, total - offset);
        // offset < total, so first + offset still fits in 32 bits.
        const auto first = static_cast<std::uint32_t>(setup.first + offset);
        for (const Game& game : play_block(setup, first, count, pool, progress.done())) {
            if (!game.mismatch.empty()) {
                if (mismatch.empty()) mismatch = game.mismatch;
            } else if (game.stalled) {
                ++stalled;
            } else if (!game.kept) {
                ++lost;
            } else {
                if (!file.add(game.row, error)) {
                    // The bar is cleared first so the error message does not share its line.
                    progress.finish();
                    return fail(command, EXIT_FILE, "%s", error.c_str());
                }
                ++rows;
                steps += game.row.steps;
            }
        }
    }
    progress.finish();
    // Returning before commit leaves the added rows uncommitted, which is why the message says
    // nothing was written.
    if (!mismatch.empty()) {
        return fail(command, EXIT_CHECK_FAILED,
                    "a game does not replay from its actions (%s); nothing was written",
                    mismatch.c_str());
    }
    if (!file.commit(setup.command_line, error))
        return fail(command, EXIT_FILE, "%s", error.c_str());

    std::printf("%s %lld games of %s, seeds %u to %u: %lld steps\n",
                setup.append ? "added" : "wrote", rows, setup.bot_name, setup.first, setup.last,
                steps);
    if (lost > 0) std::printf("left out %lld seeds the solver did not win\n", lost);
    // Stalled games are reported only after the commit and the summary, so the file keeps the
    // other games while the exit status still shows the stall.
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    if (stalled > 0) {
        return fail(command, EXIT_CHECK_FAILED,
                    "%lld games stalled: the bot stopped making progress; they are left out",
                    stalled);
    }
    return EXIT_OK;
}

#else

int run_dataset(int, char**) {
    return fail(dataset_command(), EXIT_FILE,
                "this delve-lab was built without SQLite, which datasets are written with: "
                "install SQLite's development files (libsqlite3-dev) and build it again");
}

#endif

// Who can play, for the help: sim's bots and the solver.
void print_players() {
    // In a build without SQLite the heading prints with no players under it.
    std::fputs("Bots:\n", stdout);
#if defined(DELVE_HAVE_SQLITE)
    for (const bots::BotEntry* bot : bots::bots())
        std::printf("  %-10s %s\n", bot->name, bot->summary);
    std::printf("  %-10s %s\n", SOLVER, "the solver's wins, found by a search that sees the dice");
#endif
    std::fputs("\n", stdout);
}

// EXIT_THREADS has no detail, so only its name from the shared status table shows.
constexpr ExitNote DATASET_EXITS[] = {
    {EXIT_OK, "the games were written"},
    {EXIT_CHECK_FAILED, "a game stalled (the others were written), or did not replay"},
    {EXIT_USAGE,
     "also a file that is no dataset, or of another format, or an append of seeds "
     "the file holds"},
    {EXIT_FILE, "the dataset or standard output"},
    {EXIT_THREADS},
};

}  // namespace

const Command& dataset_command() {
    // A function-local static, built on the first call; every caller gets the same Command.
    static const Command command{
        .name = "dataset",
        .summary = "keep whole games of a bot as a dataset for learning agents",
        .run = run_dataset,
        .description =
            "Plays the seeds A to B (default 1-10000) with a bot, or searches them with\n"
            "the solver and keeps its wins, and writes every game to FILE, an SQLite\n"
            "database, as its seed, how it ended and its actions, packed two to a byte.\n"
            "Every game is replayed from its actions before it is written: a dataset\n"
            "holds the whole game, and any screen of it can be made again. Query it\n"
            "with sqlite3, or read it with the Python module's delve.Dataset.\n",
        .exit_statuses = DATASET_EXITS,
        .examples =
            "delve-lab dataset --bot planner --seeds 1-100000 --out planner.db\n"
            "delve-lab dataset --bot solver --seeds 1-1000 --out solver.db\n"
            "delve-lab dataset --bot planner --seeds 10001-20000 --out planner.db --append\n",
        .notes =
            "A progress bar shows on standard error when it is a terminal. A new FILE\n"
            "takes the place of a file of that name only once every game is written;\n"
            "--append adds the games in one transaction, or none of them. The solver's\n"
            "search is limited by states, not time, so a dataset does not depend on\n"
            "the machine; its games are marked as played knowing the dice.\n",
        .more_help = print_players,
    };
    return command;
}

}  // namespace delve::lab
