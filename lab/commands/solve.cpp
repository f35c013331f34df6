// delve-lab solve: a search of a seed's game, with the dice known, for keys
// that win, written as a recording; or a proof that none do.
#include "lab/commands/solve.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_pool.h"
#include "game/turn_by_turn.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/files/save_recording.h"
#include "lab/survey/seed_range.h"
#include "recording/format.h"
#include "recording/replay.h"
#include "recording/whole_file.h"

namespace delve::lab {

// Declared ahead because the option reader, the printers and the runners below all call it, while
// its definition, with the help texts, comes last.
const Command& solve_command();

namespace {

// What the options leave for the run. With --seed alone, last_seed equals seed, so a single seed
// is a range of one.
struct SolveSetup {
    std::uint32_t seed = 0;
    std::uint32_t last_seed = 0;  // with --seeds, the range's last seed
    bool many = false;            // --seeds
    // Starts as a default-built Limits, is swapped for score_limits() by --best-score, and then
    // each limit given on the command line overrides its field.
    solver::Limits limits;
    // Null when --out was not given: the recording then goes to standard output, unless --csv is
    // given.
    const char* out = nullptr;
    bool replace = false;
    bool csv = false;
    bool best_score = false;
    // Read only with --seeds; a single seed is searched on the calling thread.
    int jobs = 1;
};

// Returns an exit status when the run should end here (a usage error, or whatever parse_options
// ends with), and nullopt to go on with setup filled. Each option is read into an optional first,
// so an option left out can be told from one given with a value; the checks of how the options
// combine come after parsing.
std::optional<int> read_solve_options(int argc, char** argv, SolveSetup& setup) {
    const Command& command = solve_command();
    std::optional<long long> seed;
    const char* seeds = nullptr;
    std::optional<long long> states;
    std::optional<long long> seconds;
    std::optional<long long> beam;
    std::optional<long long> jobs;
    // Read only for the numbers in the help texts, so the help shows the defaults the solver
    // really starts from.
    const solver::Limits defaults;
    // Built once, on the first call. If SCORE_STATES equals the plain default, the help says the
    // one number holds with --best-score too; otherwise it gives both numbers.
    static const std::string states_help =
        "stop after expanding N states (default " + std::to_string(defaults.max_states) +
        (solver::SCORE_STATES == defaults.max_states
             ? std::string(", with --best-score too")
             : ", with --best-score " + std::to_string(solver::SCORE_STATES)) +
        "); each one kept takes about 100 bytes";
    static const std::string seconds_help =
        "stop after S seconds (default " +
        std::to_string(static_cast<long long>(defaults.max_seconds)) +
        "; with --best-score, none: its searches end by their states alone)";
    static const std::string beam_help =
        "keep the W most promising states of each turn of a floor (default " +
        std::to_string(defaults.beam) + "; with --best-score " +
        std::to_string(solver::SCORE_BEAM) +
        "); 0 keeps them all, so that a search that ends "
        "without a win proves there is none (with --best-score, that par is the best there is)";
    // Each entry binds an option's name to the variable it fills and to the rule its number must
    // keep.
    const Option options[] = {
        number("--seed", "N", seed, SEED_RULE, "the game's seed (0 to 4294967295)"),
        text("--seeds", "A-B", seeds, "a range of seeds",
             "search every seed from A to B, on --jobs threads, one CSV line each (needs --csv)"),
        flag("--best-score", setup.best_score,
             "search for the win with the highest score, par, rather than the first win"),
        text("--out", "FILE", setup.out, "a file name",
             "write the winning recording to FILE instead of standard output; a FILE already "
             "there is refused and kept, unless --replace"),
        flag("--replace", setup.replace, "let the recording of --out take the place of a file"),
        number("--max-states", "N", states, solver::STATES_RULE, states_help.c_str()),
        number("--max-seconds", "S", seconds, solver::SECONDS_RULE, seconds_help.c_str()),
        number("--beam", "W", beam, solver::BEAM_RULE, beam_help.c_str()),
        number("--jobs", "J", jobs, JOBS_RULE, "with --seeds: threads (default: one per core)"),
        flag("--csv", setup.csv,
             "print the result as a header and one line of comma-separated values on standard "
             "output (seed, result, turns, score, states, descents, seconds, deepest floor, "
             "limit); the recording goes only to --out"),
    };
    // An end from parsing is passed back unchanged, so nothing below runs on options that did not
    // parse.
    if (const auto end = parse_options(command, options, argc, argv)) return end;
    // --seeds excludes --seed, needs a readable range and --csv, and refuses --out, because there
    // is no single recording to write.
    if (seeds != nullptr) {
        if (seed) return usage_error(command, "--seed and --seeds: give one of them");
        if (!read_seed_range(seeds, setup.seed, setup.last_seed)) {
            return usage_error(command,
                               "'%s' is not a range of seeds: give A-B, two whole numbers from 0 "
                               "to 4294967295 with A no greater than B",
                               seeds);
        }
        if (!setup.csv) return usage_error(command, "--seeds needs --csv: one line per seed");
        if (setup.out != nullptr) {
            return usage_error(command,
                               "--out takes one seed's recording: give --seed, not --seeds");
        }
        setup.many = true;
        // hardware_concurrency() may return 0 when the core count is unknown; the max keeps the
        // default at one thread or more.
        setup.jobs = static_cast<int>(jobs.value_or(
            static_cast<long long>(std::max(1U, std::thread::hardware_concurrency()))));
    } else if (!seed) {
        return usage_error(command, "--seed N is needed, or --seeds A-B");
    } else if (jobs) {
        return usage_error(command, "--jobs shares out the seeds of --seeds A-B");
    } else {
        setup.seed = static_cast<std::uint32_t>(*seed);
        setup.last_seed = setup.seed;
    }
    // Bounded by states alone: the same command gives the same par anywhere.
    if (setup.best_score) setup.limits = solver::score_limits();
    // These come after score_limits(), so an option given on the command line overrides the plain
    // defaults and the --best-score defaults alike.
    if (states) setup.limits.max_states = *states;
    if (seconds) setup.limits.max_seconds = static_cast<double>(*seconds);
    if (beam) setup.limits.beam = *beam;
    // Checked after the --seeds branch, which has already refused --out; so with --seeds, a
    // --replace on its own ends here.
    if (setup.replace && setup.out == nullptr) {
        return usage_error(solve_command(), "--replace needs --out FILE");
    }
    return std::nullopt;
}

// The CSV's result column. A win is "best" only when result.best says par was proven; otherwise it
// is "won". Open, and any verdict not listed, fall through to "open".
const char* verdict_name(const solver::Result& result) {
    switch (result.verdict) {
        case solver::Verdict::Won:
            return result.best ? "best" : "won";
        case solver::Verdict::NoWin:
            return "no-win";
        case solver::Verdict::Open:
            break;
    }
    return "open";
}

// The recording of the win, checked by replaying it as `replay` would.
bool winning_recording(std::uint32_t seed, const std::string& keys, std::string& text,
                       std::string& error) {
    // record_game plays the keys from the seed into a recording; the replay then has to end the
    // game, never go out of sync (turn 0 meaning none did), and end in Victory. Any other outcome
    // is reported as the solver's own fault.
    Recording recording;
    if (!record_game(seed, keys, recording, error)) return false;
    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    if (!report.ended || report.out_of_sync_turn != 0 ||
        report.game.end.ending != Ending::Victory) {
        error = "the keys found do not replay to a victory";
        return false;
    }
    // Only a recording that has passed the replay is turned into text.
    text = format_recording(recording);
    return true;
}

// Why an open search, or a par not proven the best, may have missed
// something.
void print_cut(const solver::Limits& limits, const solver::Result& result) {
    // The limit is named by a string and matched by its text. When no limit stopped the search,
    // the per-turn beam is blamed if it dropped states, and otherwise the beam over floors. No
    // newline is written; each caller ends the line.
    if (result.limit != nullptr && std::strcmp(result.limit, "max-states") == 0) {
        std::fprintf(stderr, "stopped by --max-states %lld", limits.max_states);
    } else if (result.limit != nullptr) {
        std::fprintf(stderr, "stopped by --max-seconds %.0f", limits.max_seconds);
    } else if (result.beam_cut) {
        std::fprintf(stderr,
                     "the beam of %lld states per turn left states out (--beam 0 keeps all)",
                     limits.beam);
    } else {
        std::fputs("the beam over floors left descents out (--beam 0 keeps all)", stderr);
    }
}

// Writes the single line on standard error, "delve-lab solve: seed N: " and then the verdict's own
// words and counts.
void print_result(const SolveSetup& setup, const solver::Result& result) {
    const solver::Limits& limits = setup.limits;
    std::fprintf(stderr, "delve-lab %s: seed %lu: ", solve_command().name,
                 static_cast<unsigned long>(setup.seed));
    switch (result.verdict) {
        case solver::Verdict::Won:
            // With --best-score, the win leads with par and ends by saying whether it is proven
            // the best; result.best is set only when nothing was cut.
            if (setup.best_score) {
                std::fprintf(
                    stderr, "par %d, won in %d turns (%lld states, %lld descents, %.2f s); ",
                    result.score, result.turns, result.states, result.descents, result.seconds);
                if (result.best) {
                    std::fputs("the best score there is: nothing was left out\n", stderr);
                } else {
                    std::fputs("the best found, not proven the best: ", stderr);
                    print_cut(limits, result);
                    std::fputs("\n", stderr);
                }
                return;
            }
            std::fprintf(stderr, "won in %d turns, score %d (%lld states, %lld descents, %.2f s)\n",
                         result.turns, result.score, result.states, result.descents,
                         result.seconds);
            return;
        case solver::Verdict::NoWin:
            // No win, with no state expanded: the start itself fell to the energy bound, so the
            // search never began.
            if (result.states == 0) {
                std::fputs(
                    "no win exists: the start holds less energy than the least that could "
                    "reach the stairs of its floor\n",
                    stderr);
                return;
            }
            std::fprintf(stderr,
                         "no win exists: every state searched to the end of its energy (%lld "
                         "states, %lld descents, %.2f s; left out only states covered by another "
                         "and states without the energy to reach the stairs)\n",
                         result.states, result.descents, result.seconds);
            return;
        case solver::Verdict::Open:
            break;
    }
    // Reached only by an open verdict: what cut the search comes first, then the counts, the
    // deepest floor among them.
    std::fprintf(stderr, "open: no win found, none ruled out: ");
    print_cut(limits, result);
    std::fprintf(stderr, " (%lld states, %lld descents, deepest floor %d, %.2f s)\n", result.states,
                 result.descents, result.deepest_floor, result.seconds);
}

// Nine columns, in the order print_csv_line writes them and the out-of-memory line fills them.
constexpr const char CSV_HEADER[] =
    "seed,result,turns,score,states,descents,seconds,deepest_floor,limit\n";

// The CSV's line of one seed's search.
void print_csv_line(std::uint32_t seed, const solver::Result& result) {
    // The limit column: the limit the solver named, or "beam" for an open search that no limit
    // stopped, or empty. For example, an open search with limit null prints "beam", and a win that
    // ran to its end prints "".
    const char* limit = result.limit != nullptr                   ? result.limit
                        : result.verdict == solver::Verdict::Open ? "beam"
                                                                  : "";
    // Seconds carry three decimals here, against two in the standard error line.
    std::printf("%lu,%s,%d,%d,%lld,%lld,%.3f,%d,%s\n", static_cast<unsigned long>(seed),
                verdict_name(result), result.turns, result.score, result.states, result.descents,
                result.seconds, result.deepest_floor, limit);
}

// One seed: the header, then its line. run_many writes the header itself, once for the whole
// range.
void print_csv(const SolveSetup& setup, const solver::Result& result) {
    std::fputs(CSV_HEADER, stdout);
    print_csv_line(setup.seed, result);
}

// The search ran out of memory: open, as if a limit had stopped it, with
// what is known of it.
int out_of_memory(const SolveSetup& setup, double seconds) {
    // There is no result to print: turns and score are 0, states, descents and the deepest floor
    // are left empty, and the limit is "memory", the same line run_many writes for such a seed.
    if (setup.csv) {
        std::fputs(CSV_HEADER, stdout);
        std::printf("%lu,open,0,0,,,%.3f,,memory\n", static_cast<unsigned long>(setup.seed),
                    seconds);
    }
    // Standard output is flushed first; a failure there takes precedence over the open status.
    if (finish_standard_output(&solve_command()) != EXIT_OK) return EXIT_FILE;
    return fail(solve_command(), EXIT_OPEN,
                "seed %lu: open: no win found, none ruled out: the search ran out of memory "
                "after %.2f s; a lower --max-states (now %lld) keeps it within memory",
                static_cast<unsigned long>(setup.seed), seconds, setup.limits.max_states);
}

}  // namespace

namespace {

// Every seed of --seeds searched on the pool, one CSV line each in seed
// order; progress on standard error meanwhile.
int run_many(const SolveSetup& setup, Solver solver) {
    const Command& command = solve_command();
    // The difference is taken in 32 bits, and the + 1 is done after the cast to size_t, so the
    // whole range 0-4294967295 counts 4294967296 seeds and does not wrap to 0.
    const auto count = static_cast<std::size_t>(setup.last_seed - setup.seed) + 1;
    // Both vectors are indexed by seed - setup.seed, and each task writes only its own slot, so
    // the tasks share no slot and need no lock.
    std::vector<solver::Result> results(count);
    std::vector<std::string> faults(count);  // a fault of the solver, by seed
    const auto start = std::chrono::steady_clock::now();
    {
        Progress progress("seeds", static_cast<std::int64_t>(count));
        ThreadPool pool(setup.jobs);
        // One seed a range: a seed's search takes seconds.
        parallel_for(pool, count, 1, [&](std::size_t i, std::size_t /*end: i + 1*/) {
            // i is at most last_seed - seed, so seed + i stays within 32 bits.
            const auto seed = static_cast<std::uint32_t>(setup.seed + i);
            const auto began = std::chrono::steady_clock::now();
            // Each failure is the seed's own, told on its line.
            try {
                // The recording of a win is built only to check it, then dropped: --seeds has no
                // --out to write it to.
                results[i] = solver(delve::seed_start(seed), setup.limits);
                std::string recording;
                std::string error;
                if (results[i].verdict == solver::Verdict::Won &&
                    !winning_recording(seed, results[i].keys, recording, error)) {
                    faults[i] = error;
                }
            } catch (const std::bad_alloc&) {
                // Running out of memory makes this seed open, with limit "memory" and its own
                // time, as out_of_memory does for a single seed; the other seeds go on.
                results[i] = solver::Result{};
                results[i].limit = "memory";
                results[i].seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            } catch (const std::exception& fault) {
                // Any other exception is kept as this seed's fault text, to be told in seed order
                // after the search.
                faults[i] = fault.what();
            }
            // Counted whatever the outcome, so the progress display reaches the total; many tasks
            // add to it at once, hence fetch_add.
            progress.done().fetch_add(1);
        });
        progress.finish();
    }
    // The lines are written only after every search has ended, in seed order, so the CSV comes out
    // the same whatever the number of threads.
    std::fputs(CSV_HEADER, stdout);
    long long won = 0;
    long long open = 0;
    long long no_win = 0;
    long long states = 0;
    long long score_sum = 0;
    int status = EXIT_OK;
    for (std::size_t i = 0; i < count; ++i) {
        const auto seed = static_cast<std::uint32_t>(setup.seed + i);
        const solver::Result& result = results[i];
        // A seed with a fault prints no CSV line and counts in none of the totals; it only sets
        // the status.
        if (!faults[i].empty()) {
            status = EXIT_SOLVER_FAULT;
            std::fprintf(stderr, "delve-lab %s: seed %lu: a fault of the solver: %s\n",
                         command.name, static_cast<unsigned long>(seed), faults[i].c_str());
            continue;
        }
        if (result.limit != nullptr && std::strcmp(result.limit, "memory") == 0) {
            std::printf("%lu,open,0,0,,,%.3f,,memory\n", static_cast<unsigned long>(seed),
                        result.seconds);
        } else {
            print_csv_line(seed, result);
        }
        // The states of every seed with a CSV line are summed, open and lost seeds included.
        states += result.states;
        switch (result.verdict) {
            case solver::Verdict::Won:
                ++won;
                score_sum += result.score;
                break;
            case solver::Verdict::NoWin:
                ++no_win;
                break;
            case solver::Verdict::Open:
                ++open;
                break;
        }
    }
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The mean covers won seeds alone, and is 0.0 when none won, so there is no division by zero;
    // for example, wins scoring 10, 20 and 30 give a mean of 20.0.
    std::fprintf(stderr,
                 "delve-lab %s: seeds %lu to %lu: %lld won (mean %s %.1f), %lld proven lost, "
                 "%lld open (%lld states, %.1f s on %d threads)\n",
                 command.name, static_cast<unsigned long>(setup.seed),
                 static_cast<unsigned long>(setup.last_seed), won,
                 setup.best_score ? "par" : "score",
                 won == 0 ? 0.0 : static_cast<double>(score_sum) / static_cast<double>(won), no_win,
                 open, states, seconds, setup.jobs);
    // The worst outcome decides: a solver fault first, then any open seed, then any proven loss.
    // One open seed and one lost seed give EXIT_OPEN.
    if (status != EXIT_OK) return status;
    if (open > 0) return EXIT_OPEN;
    if (no_win > 0) return EXIT_CHECK_FAILED;
    return EXIT_OK;
}

}  // namespace

// Runs the command with a given search; a null solver means the one --best-score picks. The order
// matters: options, then the file, the search, the replay check, the output, the flush, the
// commit, and last the line on standard error.
int run_solve_with(int argc, char** argv, Solver solver) {
    const Command& command = solve_command();
    SolveSetup setup;
    if (const auto end = read_solve_options(argc, argv, setup)) return *end;
    if (solver == nullptr) solver = setup.best_score ? solver::best_score : solver::solve;
    // A range of seeds never reaches the file below, since --out was refused with --seeds.
    if (setup.many) return run_many(setup, solver);
    // The recording's file is made now, beside its place: a name that cannot
    // be used fails before the search, and a search without a win leaves the
    // file as it was.
    RecordingFile out;
    // Shared by the file's opening, the replay check and the commit; each of them fills it only
    // when it fails.
    std::string error;
    if (setup.out != nullptr &&
        !out.open(setup.out, setup.replace ? Existing::Replace : Existing::Keep, Writing::Whole,
                  error)) {
        return fail(command, EXIT_FILE, "%s%s", error.c_str(),
                    replace_hint(setup.out, setup.replace));
    }

    // Timed here only for the out-of-memory message; a finished search carries its own seconds.
    const auto start = std::chrono::steady_clock::now();
    solver::Result result;
    try {
        result = solver(delve::seed_start(setup.seed), setup.limits);
    } catch (const std::bad_alloc&) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out_of_memory(setup, seconds);
    } catch (const std::logic_error& fault) {
        return fail(command, EXIT_SOLVER_FAULT, "seed %lu: a fault of the solver: %s",
                    static_cast<unsigned long>(setup.seed), fault.what());
    }
    // A win is replayed and checked before anything is written, so a recording that does not win
    // never reaches the file or standard output.
    if (result.verdict == solver::Verdict::Won) {
        std::string recording;
        if (!winning_recording(setup.seed, result.keys, recording, error)) {
            return fail(command, EXIT_SOLVER_FAULT, "seed %lu: a fault of the solver: %s",
                        static_cast<unsigned long>(setup.seed), error.c_str());
        }
        // With --csv, standard output holds the CSV, so without --out the recording is written
        // nowhere.
        if (out.is_open()) {
            out.write(recording);
        } else if (!setup.csv) {
            write_standard_output(recording);
        }
    }
    if (setup.csv) print_csv(setup, result);
    // Flushed before the commit: if standard output cannot be written, the run ends with EXIT_FILE
    // and --out's file stays as it was.
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    // The recording takes the place of --out's file last, when all went well.
    if (result.verdict == solver::Verdict::Won && out.is_open() && !out.commit(error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    // The line on standard error comes after all the output, so it is written only once that
    // output has gone through.
    print_result(setup, result);
    // A win gives success, a proven loss EXIT_CHECK_FAILED, and an open search EXIT_OPEN, matching
    // SOLVE_EXITS.
    switch (result.verdict) {
        case solver::Verdict::Won:
            return EXIT_OK;
        case solver::Verdict::NoWin:
            return EXIT_CHECK_FAILED;
        case solver::Verdict::Open:
            break;
    }
    return EXIT_OPEN;
}

namespace {

// The command's run entry: the search is picked from the options alone.
int run_solve(int argc, char** argv) {
    return run_solve_with(argc, argv, nullptr);
}

// The exit statuses the help lists, each with when run_solve_with or run_many returns it;
// EXIT_USAGE comes with no note of its own.
constexpr ExitNote SOLVE_EXITS[] = {
    {EXIT_OK, "a win was found (with --seeds, for every seed)"},
    {EXIT_CHECK_FAILED, "no win exists, proven (with --seeds: for a seed, and none is open)"},
    {EXIT_USAGE},
    {EXIT_OPEN,
     "no win found and none ruled out: a limit or the beam cut the search, or "
     "memory ran out (with --seeds: for a seed)"},
    {EXIT_SOLVER_FAULT, "its own check found that the keys it found do not win"},
    {EXIT_FILE, "FILE cannot be created or written, or standard output cannot be written"},
};

}  // namespace

// A function-local static: built on the first call, the same object on every call after it, so
// each caller gets the same name and texts.
const Command& solve_command() {
    static const Command command{
        .name = "solve",
        .summary = "search a seed's game for keys that win, knowing the dice",
        .run = run_solve,
        .description =
            "Searches the game of seed N for a sequence of keys that wins, with full\n"
            "knowledge of the dice: every turn it tries is played by the game's own\n"
            "rules, and waiting ('5') is a move like any other, since each turn changes\n"
            "the dice and so the fights and floors that follow. A win is printed as a\n"
            "recording (to standard output, or to --out FILE) that 'delve-lab replay'\n"
            "plays back to the victory; standard error gets one line: won (turns, score,\n"
            "states, seconds), no win exists (and what was searched), or open (what\n"
            "stopped the search).\n"
            "\n"
            "Each floor is searched breadth-first, a turn count at a time; the most\n"
            "promising descents are tried first, depth first, and the next one when a\n"
            "floor below has no way out.\n",
        .exit_statuses = SOLVE_EXITS,
        .examples =
            "delve-lab solve --seed 123 --out win-123.rec\n"
            "delve-lab solve --seed 247 --max-seconds 60 --csv\n"
            "delve-lab solve --best-score --seed 123 --out par-123.rec\n"
            "delve-lab solve --best-score --seeds 3000000000-3000000999 --csv --jobs 2\n",
        .notes =
            "Left out without losing a win: a state when another state of the same turn\n"
            "has as much life and energy or more and agrees on everything else (cell,\n"
            "dice, items and monsters left, maximum life, guards, score, level); a state\n"
            "whose energy is below the least that could reach the stairs from its cell,\n"
            "counting fights as free and every food of the floor as still there; and a\n"
            "descent onto a floor its energy could never leave that way. More life or\n"
            "energy never hurts; more maximum life or guards may (they change the dice's\n"
            "ranges), so no state is dropped for those.\n"
            "\n"
            "What the search may miss: the states past the beam and whatever lies past\n"
            "--max-states and --max-seconds. The beam keeps the W states of each turn\n"
            "that rank highest by a weighted sum: 8 times the energy they could reach\n"
            "the stairs with (going straight there or by one food), plus twice their\n"
            "life up to 60, their maximum life, and twice their two guards' ranges. So\n"
            "'open' proves nothing, and 'no win exists' is said only when neither cut\n"
            "anything; on a real seed that takes --beam 0 and far larger limits, and\n"
            "may not end in any useful time, nor within memory: a search that runs out\n"
            "of it stops as open.\n"
            "\n"
            "With --best-score it looks for par: the win with the highest score (rank + 1\n"
            "for every monster fought), printed as a recording that 'delve-lab replay'\n"
            "plays to \"your score:PAR\". It is limited by --max-states alone (the clock\n"
            "only when --max-seconds is given), so the same command gives the same par\n"
            "on any machine. Each floor is searched whole, its beam (default 50)\n"
            "ranking states by 16 times their score plus the weighted sum above. The\n"
            "descents go through a beam over floors: a pass searches 1, 2, 4, ... floors\n"
            "at each depth and goes down the best descents they found (by score, then\n"
            "energy, life, maximum life and guards), coming back up for the next ones\n"
            "when a depth has no way down; once a pass leaves no descent out, the next\n"
            "doubles the beam instead. Par is the best win of all passes.\n"
            "\n"
            "Left out without losing a better score: a state when another of the same\n"
            "turn has as much life and energy or more and agrees on all the rest, the\n"
            "score included; and, as for a win, a state or a descent without the energy\n"
            "to reach the stairs. More life or energy never lowers what the rest of a\n"
            "game can score: the same keys draw the same dice and fight the same fights.\n"
            "No state is dropped for less score, whatever else it holds more of: more\n"
            "score is not better in itself, since it brings the next level, and with it\n"
            "maximum life, sooner, which changes the dice's ranges. The states past the\n"
            "beams and past --max-states may hold a better score, so par is the best\n"
            "there is only when its last pass cut nothing ('best' in the CSV, where a\n"
            "par not proven is 'won'). No bound on the best score is printed: the floors\n"
            "below are laid out by the dice of the moment of each descent, and the only\n"
            "bound that holds for all of them (every room cell a monster of the highest\n"
            "rank) is far above any par.\n",
    };
    return command;
}

}  // namespace delve::lab
