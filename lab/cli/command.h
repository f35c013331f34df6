// What the lab's commands share: their exit statuses, how each one presents
// itself, the list of them all, and their messages.
#pragma once

#include <span>
#include <string_view>

namespace delve::lab {

// The lab's exit statuses, one table for every command. `play` and `replay`
// otherwise end with the game's own status.
constexpr int EXIT_OK = 0;
constexpr int EXIT_CHECK_FAILED = 1;  // a check the command makes did not pass
constexpr int EXIT_USAGE = 2;         // a bad command line, or input the command does not read
constexpr int EXIT_OPEN = 3;          // solve: a limit or the beam stopped the search
constexpr int EXIT_SOLVER_FAULT = 4;  // solve: the solver's own check found it at fault
constexpr int EXIT_FILE = 5;          // a file, standard output or standard error failed
constexpr int EXIT_OUT_OF_SYNC = 6;   // replay: the game played a turn otherwise
constexpr int EXIT_THREADS = 7;       // the system would not start the threads asked for

// One line of the table, as the tool's --help and delve-lab(6) show it.
struct ExitStatus {
    int status;
    const char* name;     // "a check failed": what a command's --help names it
    const char* meaning;  // the whole line of the tool's --help
};

inline constexpr ExitStatus EXIT_STATUSES[] = {
    {EXIT_OK, "success", "success"},
    {EXIT_CHECK_FAILED, "a check failed",
     "a check failed (sim and summary: stalled games; solve: no win exists)"},
    {EXIT_USAGE, "usage error",
     "usage error: a bad command line, or an input that is not what the command reads (a damaged "
     "recording, a bad CSV line)"},
    {EXIT_OPEN, "open", "open: solve only, a limit or the beam stopped the search"},
    {EXIT_SOLVER_FAULT, "a fault of the solver",
     "a fault of the solver: solve only, found by its own check"},
    {EXIT_FILE, "a file or output failed",
     "a file or output failed: a file that cannot be opened, read, created or written, or "
     "standard output or standard error that fails"},
    {EXIT_OUT_OF_SYNC, "out of sync",
     "out of sync: replay only, the game played a turn otherwise than its recording"},
    {EXIT_THREADS, "threads refused",
     "threads refused: the system would not start as many threads as --jobs asked for (sim, "
     "stats, dataset)"},
};

// A status a command ends with, and what it means there.
struct ExitNote {
    int status;
    const char* detail = nullptr;  // after the table's name; null: the name says it all
};

// A command of delve-lab. Each file lab/commands/NAME.cpp defines
// `const Command& NAME_command()`, and the build lists them all. Its --help
// is made from these texts and the command's table of options (options.h).
struct Command {
    const char* name = nullptr;
    const char* summary = nullptr;                // one line for the tool's --help
    int (*run)(int argc, char** argv) = nullptr;  // argv[0] is the command's name
    const char* description = nullptr;            // the paragraphs before the options
    std::span<const ExitNote> exit_statuses;      // the statuses of EXIT_STATUSES it uses
    bool game_status = false;                     // else it ends with the game's own status
    const char* examples = nullptr;               // command lines, one a line; the first
                                                  // one also shows in the tool's --help
    const char* notes = nullptr;                  // paragraphs after the options, if any
    void (*more_help)() = nullptr;                // help made at run time, after the notes
};

// Every command of the lab, by name in alphabetical order.
std::span<const Command* const> commands();

// The command called `name`; null when there is none.
const Command* find_command(std::string_view name);

// The line of EXIT_STATUSES for `status`; null when it has none.
const ExitStatus* exit_status(int status);

// Prints "delve-lab NAME: message" and a hint to --help on standard error;
// returns EXIT_USAGE.
int usage_error(const Command& command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints "delve-lab NAME: message" on standard error.
void say(const Command& command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints "delve-lab NAME: message" on standard error; returns `status`.
int fail(const Command& command, int status, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Writes `text` to standard output, keeping the reason of a failure for
// finish_standard_output (stdio may drop it along with the bytes).
void write_standard_output(std::string_view text);

// Flushes standard output. EXIT_OK when everything written to it reached the
// system; else EXIT_FILE, after "delve-lab NAME: cannot write standard
// output: REASON" (NAME: the command's, or none when `command` is null).
int finish_standard_output(const Command* command);

}  // namespace delve::lab
