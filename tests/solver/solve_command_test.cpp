// delve-lab solve when its solver fails: the command answers with its status
// and one line, never by ending the process, and leaves --out's file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lab/commands/solve.h"
#include "support/read_file.h"

namespace delve::lab {
namespace {

namespace fs = std::filesystem;
using delve::testing::read_file;

// A Solver that throws std::logic_error; the self_check cases expect status 4 and "a fault of the
// solver:" followed by the exception's message.
solver::Result fails_its_check(const GameState&, const solver::Limits&) {
    throw std::logic_error("the solver's keys do not win when played again");
}

// Throwing std::bad_alloc must not end the process: the memory cases expect status 3, an open
// result, and a hint quoting --max-states.
solver::Result runs_out_of_memory(const GameState&, const solver::Limits&) {
    throw std::bad_alloc();
}

// Claims a win with keys that do not win.
solver::Result wins_wrongly(const GameState&, const solver::Limits&) {
    solver::Result result;
    result.verdict = solver::Verdict::Won;
    // One key with turns 1 looks complete; the no_victory_on_replay case expects status 4 once the
    // command plays the key back.
    result.keys.push_back('5');
    result.turns = 1;
    return result;
}

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line `args` (argv[0] "solve" included) with `solver`.
CommandRun solve_with(Solver solver, std::vector<std::string> args) {
    // argv points into `args`, which this function owns by value, so the pointers stay valid
    // through the call; the trailing nullptr matches a real argv, while argc counts only the
    // words.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    CommandRun run;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both streams are captured before the call and read back after it, so everything the command
    // prints ends up in run.
    run.status = run_solve_with(static_cast<int>(args.size()), argv.data(), solver);
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
}

// One row of CASES: `status` is the expected exit status, each string of `says` must occur in
// standard error, and csv adds --csv.
struct FailingSolver {
    const char* name;
    Solver solver;
    bool csv;
    int status;
    std::vector<std::string> says;  // parts of standard error
    const char* out_starts;         // standard output starts so
    const char* out_ends;           // and ends so
};

// The CSV memory case checks only the header, the start of the row and its "memory" column; every
// other case expects empty standard output.
const FailingSolver CASES[] = {
    {"self_check",
     fails_its_check,
     false,
     4,
     {"delve-lab solve: seed 5: a fault of the solver: the solver's keys do not win when played "
      "again\n"},
     "",
     ""},
    {"self_check_csv", fails_its_check, true, 4, {"a fault of the solver"}, "", ""},
    {"no_victory_on_replay",
     wins_wrongly,
     false,
     4,
     {"delve-lab solve: seed 5: a fault of the solver: the keys found do not replay to a "
      "victory\n"},
     "",
     ""},
    {"memory",
     runs_out_of_memory,
     false,
     3,
     {"delve-lab solve: seed 5: open: no win found, none ruled out: the search ran out of memory ",
      "; a lower --max-states (now 3000000) keeps it within memory\n"},
     "",
     ""},
    {"memory_csv",
     runs_out_of_memory,
     true,
     3,
     {"ran out of memory"},
     "seed,result,turns,score,states,descents,seconds,deepest_floor,limit\n5,open,0,0,,,",
     ",,memory\n"},
};

// Cases print as their names, in test listings too.
void PrintTo(const FailingSolver& c, std::ostream* out) {
    *out << c.name;
}

class SolverFails : public ::testing::TestWithParam<FailingSolver> {};

TEST_P(SolverFails, TheCommandSaysSoAndKeepsTheFile) {
    const FailingSolver& c = GetParam();
    // Each case gets its own directory, so cases share no files; remove_all first clears anything
    // an earlier run left.
    const fs::path dir = fs::temp_directory_path() / ("delve_solve_command_" + std::string(c.name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "win.rec";
    // With the file present and --replace given, a failed solve must still leave "kept\n" in
    // place.
    std::ofstream(out) << "kept\n";

    std::vector<std::string> args{"solve", "--seed", "5", "--out", out.string(), "--replace"};
    if (c.csv) args.emplace_back("--csv");
    const CommandRun run = solve_with(c.solver, args);
    EXPECT_EQ(run.status, c.status);
    for (const std::string& part : c.says) {
        EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }
    // The first newline must be the last character, so standard error holds exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << run.out;
    EXPECT_TRUE(run.out.ends_with(c.out_ends)) << run.out;
    // starts_with and ends_with hold for an empty pattern, so emptiness is checked here.
    if (*c.out_starts == '\0') {
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(read_file(out), "kept\n");
    // Exactly one entry: no other file was created beside win.rec.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// Tests are named after each case's name, which must stay a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P(Solve, SolverFails, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FailingSolver>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace delve::lab
