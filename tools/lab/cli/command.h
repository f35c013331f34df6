// What the lab's commands share: how each one presents itself, the list of
// them all, and usage errors.
#pragma once

#include <span>
#include <string_view>

namespace delve::lab {

constexpr int EXIT_OK = 0;
constexpr int EXIT_CHECK_FAILED = 1;  // a check the command makes did not pass
constexpr int EXIT_USAGE = 2;         // the command line is wrong

// A command of delve-lab. Each file tools/lab/commands/NAME.cpp defines
// `const Command& NAME_command()`, and the build lists them all. Its --help
// is made from these texts and the command's table of options (options.h).
struct Command {
    const char* name;
    const char* summary;                // one line for the tool's --help
    int (*run)(int argc, char** argv);  // argv[0] is the command's name
    const char* description;            // the paragraphs before the options
    const char* exit_status;            // the paragraph on exit statuses
    const char* examples;               // command lines, one a line; the first
                                        // one also shows in the tool's --help
    const char* notes = nullptr;        // paragraphs after the options, if any
    void (*more_help)() = nullptr;      // help made at run time, after the notes
};

// Every command of the lab, by name in alphabetical order.
std::span<const Command* const> commands();

// The command called `name`; null when there is none.
const Command* find_command(std::string_view name);

// Prints "delve-lab CMD: message" and a hint to --help on standard error;
// returns EXIT_USAGE.
int usage_error(const char* command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace delve::lab
