// What the lab's commands share: their table, usage errors and argument parsing.
#pragma once

#include <cstdint>

namespace delve::lab {

constexpr int EXIT_OK = 0;
constexpr int EXIT_CHECK_FAILED = 1;  // a check the command makes did not pass
constexpr int EXIT_USAGE = 2;         // the command line is wrong

struct Command {
    const char* name;
    const char* summary;                // one line for the tool's --help
    int (*run)(int argc, char** argv);  // argv[0] is the command's name
    const char* example = nullptr;      // one command line for the tool's --help
};

// Every command of the lab, in the order --help lists them.
const Command* commands();
int command_count();

// Prints "delve-lab CMD: message" and a hint to --help on standard error;
// returns EXIT_USAGE.
int usage_error(const char* command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Parses a seed: a decimal number from 0 to 4294967295, nothing else.
bool parse_seed(const char* text, std::uint32_t& seed);

// Parses a whole decimal number from `low` to `high`.
bool parse_count(const char* text, long long low, long long high, long long& value);

// Whether `arg` is --help or -h.
bool is_help(const char* arg);

}  // namespace delve::lab
