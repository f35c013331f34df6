// delve-lab solve: a search of a seed's game, with the dice known, for keys
// that win, written as a recording; or a proof that none do.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/recording/format.h"
#include "lab/recording/replay.h"
#include "lab/solve/solver.h"

namespace delve::lab {

// Declared ahead so that read_solve_options can pass the command to parse_options before its
// definition below.
const Command& solve_command();

namespace {

constexpr int EXIT_OPEN = 3;      // a limit stopped the search: neither a win nor a proof
constexpr int EXIT_INTERNAL = 4;  // the win found failed its own replay: a fault of the solver

constexpr NumberRule STATES_RULE{1, 1LL << 40, "a number of states"};
constexpr NumberRule SECONDS_RULE{1, 604800, "a number of seconds",
                                  "a whole number of seconds from 1 to 604800"};
constexpr NumberRule BEAM_RULE{0, 100000000, "a beam width"};

// A null out sends the winning recording to standard output.
struct SolveSetup {
    std::uint32_t seed = 0;
    solve::Limits limits;
    const char* out = nullptr;
    bool csv = false;
};

// Fills setup from the command line. A value is returned when the command ends here, for help or a
// usage error; options left out keep the defaults of solve::Limits.
std::optional<int> read_solve_options(int argc, char** argv, SolveSetup& setup) {
    std::optional<long long> seed;
    std::optional<long long> states;
    std::optional<long long> seconds;
    std::optional<long long> beam;
    // A default-constructed Limits supplies the defaults quoted in the help lines.
    const solve::Limits defaults;
    // These strings are static, built on the first call only; the option table holds c_str
    // pointers into them.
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
             "write the winning recording to FILE instead of standard output"),
        number("--max-states", "N", states, STATES_RULE, states_help.c_str()),
        number("--max-seconds", "S", seconds, SECONDS_RULE, seconds_help.c_str()),
        number("--beam", "W", beam, BEAM_RULE, beam_help.c_str()),
        flag("--csv", setup.csv,
             "print the result as a header and one line of comma-separated values on standard "
             "output (seed, result, turns, score, states, descents, seconds, deepest floor, "
             "limit); the recording goes only to --out"),
    };
    if (const auto end = parse_options(solve_command(), options, argc, argv)) return end;
    // SEED_RULE bounds the value to 32 bits, so the cast keeps it whole.
    setup.seed = static_cast<std::uint32_t>(*seed);
    if (states) setup.limits.max_states = *states;
    if (seconds) setup.limits.max_seconds = static_cast<double>(*seconds);
    if (beam) setup.limits.beam = *beam;
    return std::nullopt;
}

// Open, and any value outside the three cases, falls out of the switch to "open".
const char* verdict_name(solve::Verdict verdict) {
    switch (verdict) {
        case solve::Verdict::Won:
            return "won";
        case solve::Verdict::NoWin:
            return "no-win";
        case solve::Verdict::Open:
            break;
    }
    return "open";
}

// Writes `text` to the file, or to standard output when `path` is null.
bool write_text(const char* path, const std::string& text, std::string& error) {
    // A null path means standard output, which is only flushed at the end and never closed.
    std::FILE* file = path == nullptr ? stdout : std::fopen(path, "wb");
    if (file == nullptr) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The flush or close runs even after a failed write, so a file is always closed. ok holds only
    // when both steps succeed.
    ok = (path == nullptr ? std::fflush(file) : std::fclose(file)) == 0 && ok;
    if (!ok) {
        error = std::string("cannot write ") + (path == nullptr ? "standard output" : path) + ": " +
                std::strerror(errno);
    }
    return ok;
}

// Whether the recording could be written to `path`, asked before a search
// that may take a while: opened for appending, so nothing in it is lost, and
// removed again if this made it.
bool can_write(const char* path, std::string& error) {
    std::error_code ignored;
    // An error while checking counts as not existing, so the test file is then removed.
    const bool existed = std::filesystem::exists(path, ignored);
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    if (!existed) std::filesystem::remove(path, ignored);
    return true;
}

// The recording of the win, checked by replaying it as `replay` would.
bool winning_recording(std::uint32_t seed, const std::string& keys, std::string& text,
                       std::string& error) {
    Recording recording;
    if (!record_game(seed, keys, recording, error)) return false;
    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    if (!report.ended || report.out_of_sync_turn != 0 || report.game.ending != Ending::Victory) {
        error = "the keys found do not replay to a victory";
        return false;
    }
    text = format_recording(recording);
    return true;
}

// Writes one line on standard error naming the verdict and what was searched. For open, it also
// names what stopped the search.
void print_result(const SolveSetup& setup, const solve::Result& result) {
    const solve::Limits& limits = setup.limits;
    std::fprintf(stderr, "delve-lab solve: seed %lu: ", static_cast<unsigned long>(setup.seed));
    switch (result.verdict) {
        case solve::Verdict::Won:
            std::fprintf(stderr, "won in %d turns, score %d (%lld states, %lld descents, %.2f s)\n",
                         result.turns, result.score, result.states, result.descents,
                         result.seconds);
            return;
        case solve::Verdict::NoWin:
            // Zero states with NoWin means nothing was expanded: the start energy alone ruled out
            // any win.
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
        case solve::Verdict::Open:
            break;
    }
    std::fprintf(stderr, "open: no win found, none ruled out: ");
    // "max-states" is matched by name. Any other non-null limit is reported as the seconds limit,
    // and a null limit on an open result means the beam cut states out.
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

// The output file is tested before the search, so a bad path fails at once. A win must pass its
// replay before anything is written. The CSV line comes next, then the stderr line, then the exit
// status chosen by the verdict.
int run_solve(int argc, char** argv) {
    SolveSetup setup;
    if (const auto end = read_solve_options(argc, argv, setup)) return *end;
    std::string error;
    if (setup.out != nullptr && !can_write(setup.out, error)) {
        std::fprintf(stderr, "delve-lab solve: %s\n", error.c_str());
        return EXIT_USAGE;
    }

    const solve::Result result = solve::solve(solve::seed_start(setup.seed), setup.limits);
    if (result.verdict == solve::Verdict::Won) {
        std::string recording;
        // A win that fails its own replay is never written anywhere; the exit status is then
        // EXIT_INTERNAL.
        if (!winning_recording(setup.seed, result.keys, recording, error)) {
            std::fprintf(stderr, "delve-lab solve: seed %lu: %s\n",
                         static_cast<unsigned long>(setup.seed), error.c_str());
            return EXIT_INTERNAL;
        }
        // With --csv and no --out, the recording is not written, so standard output holds only the
        // CSV.
        if ((setup.out != nullptr || !setup.csv) && !write_text(setup.out, recording, error)) {
            std::fprintf(stderr, "delve-lab solve: %s\n", error.c_str());
            return EXIT_USAGE;
        }
    }
    if (setup.csv) {
        char line[256];
        // The limit column holds the limit's name, "beam" for an open result with no limit, or
        // nothing. For example: 247,open,0,0,5000000,12,60.000,3,max-seconds, with numbers as the
        // search reports them.
        std::snprintf(line, sizeof line, "%lu,%s,%d,%d,%lld,%lld,%.3f,%d,%s\n",
                      static_cast<unsigned long>(setup.seed), verdict_name(result.verdict),
                      result.turns, result.score, result.states, result.descents, result.seconds,
                      result.deepest_floor,
                      result.limit != nullptr                  ? result.limit
                      : result.verdict == solve::Verdict::Open ? "beam"
                                                               : "");
        // The header and the line go out in one write_text call.
        if (!write_text(nullptr,
                        std::string("seed,result,turns,score,states,descents,seconds,deepest_floor,"
                                    "limit\n") +
                            line,
                        error)) {
            std::fprintf(stderr, "delve-lab solve: %s\n", error.c_str());
            return EXIT_USAGE;
        }
    }
    print_result(setup, result);
    // Won gives 0, a proven no-win gives 1, and an open result gives 3.
    switch (result.verdict) {
        case solve::Verdict::Won:
            return EXIT_OK;
        case solve::Verdict::NoWin:
            return EXIT_CHECK_FAILED;
        case solve::Verdict::Open:
            break;
    }
    return EXIT_OPEN;
}

}  // namespace

// Built once on first call; the reference stays valid for the rest of the process.
const Command& solve_command() {
    static const Command command{
        "solve",
        "search a seed's game for keys that win, knowing the dice",
        run_solve,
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
        "Exit status: 0 a win was found; 1 no win exists, proven; 2 on a usage error\n"
        "or a file that cannot be written; 3 open: no win found and none ruled out\n"
        "(a limit or the beam cut the search); 4 the win found did not replay to a\n"
        "victory (a fault of the solver).\n",
        "delve-lab solve --seed 123 --out win-123.rec\n"
        "delve-lab solve --seed 247 --max-seconds 60 --csv\n",
        "Left out without losing a win: a state when another state of the same turn\n"
        "has as much life and energy or more and agrees on everything else (cell,\n"
        "dice, items and monsters left, maximum life, guards, score, level); a state\n"
        "whose energy is below the least that could reach the stairs from its cell,\n"
        "counting fights as free and every food of the floor as still there; and a\n"
        "descent onto a floor its energy could never leave that way. More life or\n"
        "energy never hurts; more maximum life or guards may (they change the dice's\n"
        "ranges), so no state is dropped for those.\n"
        "\n"
        "What the search may miss: the states past the beam (the W best of each turn,\n"
        "by the energy they could reach the stairs with, then life), and whatever\n"
        "lies past --max-states and --max-seconds. So 'open' proves nothing, and 'no\n"
        "win exists' is said only when neither cut anything; on a real seed that\n"
        "takes --beam 0 and far larger limits, and may not end in any useful time.\n",
    };
    return command;
}

}  // namespace delve::lab
