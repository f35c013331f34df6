// delve-lab solve: a search of a seed's game, with the dice known, for keys
// that win, written as a recording; or a proof that none do.
#include "lab/commands/solve.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "game/turn_by_turn.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/files/save_recording.h"
#include "recording/format.h"
#include "recording/replay.h"
#include "recording/whole_file.h"

namespace delve::lab {

const Command& solve_command();

namespace {

struct SolveSetup {
    std::uint32_t seed = 0;
    solver::Limits limits;
    const char* out = nullptr;
    bool replace = false;
    bool csv = false;
};

std::optional<int> read_solve_options(int argc, char** argv, SolveSetup& setup) {
    std::optional<long long> seed;
    std::optional<long long> states;
    std::optional<long long> seconds;
    std::optional<long long> beam;
    const solver::Limits defaults;
    static const std::string states_help = "stop after expanding N states (default " +
                                           std::to_string(defaults.max_states) +
                                           "); each one kept takes about 100 bytes";
    static const std::string seconds_help =
        "stop after S seconds (default " +
        std::to_string(static_cast<long long>(defaults.max_seconds)) + ")";
    static const std::string beam_help =
        "keep the W most promising states of each turn of a floor (default " +
        std::to_string(defaults.beam) +
        "); 0 keeps them all, so that a search that ends "
        "without a win proves there is none";
    const Option options[] = {
        required(number("--seed", "N", seed, SEED_RULE, "the game's seed (0 to 4294967295)")),
        text("--out", "FILE", setup.out, "a file name",
             "write the winning recording to FILE instead of standard output; a FILE already "
             "there is refused and kept, unless --replace"),
        flag("--replace", setup.replace, "let the recording of --out take the place of a file"),
        number("--max-states", "N", states, solver::STATES_RULE, states_help.c_str()),
        number("--max-seconds", "S", seconds, solver::SECONDS_RULE, seconds_help.c_str()),
        number("--beam", "W", beam, solver::BEAM_RULE, beam_help.c_str()),
        flag("--csv", setup.csv,
             "print the result as a header and one line of comma-separated values on standard "
             "output (seed, result, turns, score, states, descents, seconds, deepest floor, "
             "limit); the recording goes only to --out"),
    };
    if (const auto end = parse_options(solve_command(), options, argc, argv)) return end;
    setup.seed = static_cast<std::uint32_t>(*seed);
    if (states) setup.limits.max_states = *states;
    if (seconds) setup.limits.max_seconds = static_cast<double>(*seconds);
    if (beam) setup.limits.beam = *beam;
    if (setup.replace && setup.out == nullptr) {
        return usage_error(solve_command(), "--replace needs --out FILE");
    }
    return std::nullopt;
}

const char* verdict_name(solver::Verdict verdict) {
    switch (verdict) {
        case solver::Verdict::Won:
            return "won";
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
    Recording recording;
    if (!record_game(seed, keys, recording, error)) return false;
    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    if (!report.ended || report.out_of_sync_turn != 0 ||
        report.game.end.ending != Ending::Victory) {
        error = "the keys found do not replay to a victory";
        return false;
    }
    text = format_recording(recording);
    return true;
}

void print_result(const SolveSetup& setup, const solver::Result& result) {
    const solver::Limits& limits = setup.limits;
    std::fprintf(stderr, "delve-lab %s: seed %lu: ", solve_command().name,
                 static_cast<unsigned long>(setup.seed));
    switch (result.verdict) {
        case solver::Verdict::Won:
            std::fprintf(stderr, "won in %d turns, score %d (%lld states, %lld descents, %.2f s)\n",
                         result.turns, result.score, result.states, result.descents,
                         result.seconds);
            return;
        case solver::Verdict::NoWin:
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
    std::fprintf(stderr, "open: no win found, none ruled out: ");
    if (result.limit != nullptr && std::strcmp(result.limit, "max-states") == 0) {
        std::fprintf(stderr, "stopped by --max-states %lld", limits.max_states);
    } else if (result.limit != nullptr) {
        std::fprintf(stderr, "stopped by --max-seconds %.0f", limits.max_seconds);
    } else {
        std::fprintf(stderr,
                     "the beam of %lld states per turn left states out (--beam 0 keeps all)",
                     limits.beam);
    }
    std::fprintf(stderr, " (%lld states, %lld descents, deepest floor %d, %.2f s)\n", result.states,
                 result.descents, result.deepest_floor, result.seconds);
}

constexpr const char CSV_HEADER[] =
    "seed,result,turns,score,states,descents,seconds,deepest_floor,limit\n";

void print_csv(const SolveSetup& setup, const solver::Result& result, const char* limit) {
    std::fputs(CSV_HEADER, stdout);
    std::printf("%lu,%s,%d,%d,%lld,%lld,%.3f,%d,%s\n", static_cast<unsigned long>(setup.seed),
                verdict_name(result.verdict), result.turns, result.score, result.states,
                result.descents, result.seconds, result.deepest_floor, limit);
}

// The search ran out of memory: open, as if a limit had stopped it, with
// what is known of it.
int out_of_memory(const SolveSetup& setup, double seconds) {
    if (setup.csv) {
        std::fputs(CSV_HEADER, stdout);
        std::printf("%lu,open,0,0,,,%.3f,,memory\n", static_cast<unsigned long>(setup.seed),
                    seconds);
    }
    if (finish_standard_output(&solve_command()) != EXIT_OK) return EXIT_FILE;
    return fail(solve_command(), EXIT_OPEN,
                "seed %lu: open: no win found, none ruled out: the search ran out of memory "
                "after %.2f s; a lower --max-states (now %lld) keeps it within memory",
                static_cast<unsigned long>(setup.seed), seconds, setup.limits.max_states);
}

}  // namespace

int run_solve_with(int argc, char** argv, Solver solver) {
    const Command& command = solve_command();
    SolveSetup setup;
    if (const auto end = read_solve_options(argc, argv, setup)) return *end;
    // The recording's file is made now, beside its place: a name that cannot
    // be used fails before the search, and a search without a win leaves the
    // file as it was.
    RecordingFile out;
    std::string error;
    if (setup.out != nullptr &&
        !out.open(setup.out, setup.replace ? Existing::Replace : Existing::Keep, Writing::Whole,
                  error)) {
        return fail(command, EXIT_FILE, "%s%s", error.c_str(),
                    replace_hint(setup.out, setup.replace));
    }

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
    if (result.verdict == solver::Verdict::Won) {
        std::string recording;
        if (!winning_recording(setup.seed, result.keys, recording, error)) {
            return fail(command, EXIT_SOLVER_FAULT, "seed %lu: a fault of the solver: %s",
                        static_cast<unsigned long>(setup.seed), error.c_str());
        }
        if (out.is_open()) {
            out.write(recording);
        } else if (!setup.csv) {
            write_standard_output(recording);
        }
    }
    if (setup.csv) {
        print_csv(setup, result,
                  result.limit != nullptr                   ? result.limit
                  : result.verdict == solver::Verdict::Open ? "beam"
                                                            : "");
    }
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    // The recording takes the place of --out's file last, when all went well.
    if (result.verdict == solver::Verdict::Won && out.is_open() && !out.commit(error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    print_result(setup, result);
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

int run_solve(int argc, char** argv) {
    return run_solve_with(argc, argv, solver::solve);
}

constexpr ExitNote SOLVE_EXITS[] = {
    {EXIT_OK, "a win was found"},
    {EXIT_CHECK_FAILED, "no win exists, proven"},
    {EXIT_USAGE},
    {EXIT_OPEN,
     "no win found and none ruled out: a limit or the beam cut the search, or "
     "memory ran out"},
    {EXIT_SOLVER_FAULT, "its own check found that the keys it found do not win"},
    {EXIT_FILE, "FILE cannot be created or written, or standard output cannot be written"},
};

}  // namespace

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
            "delve-lab solve --seed 247 --max-seconds 60 --csv\n",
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
            "of it stops as open.\n",
    };
    return command;
}

}  // namespace delve::lab
