// The command line of every delve-lab command, read against one table per
// command. The table says each option once: its name, its value's name (or
// none, for a flag), its help, and where its value goes; the parser and the
// command's --help are both made from it.
//
// Every command accepts "--name value" and "--name=value", "--" to end the
// options (what follows is an operand even when it starts with '-'), and
// -h/--help. Unknown options, missing values, values given to a flag and
// values that are not what the option takes are usage errors.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/number_rule.h"
#include "lab/cli/command.h"

namespace delve::lab {

// `text` as a whole number from `low` to `high`: decimal digits and nothing
// else (no sign, no spaces); nullopt when it is not one.
std::optional<long long> parse_whole(std::string_view text, long long low, long long high);

// Where the value of an option goes.
struct TextTarget {
    const char** value;
    const char* what;  // what the value is, for "--record needs a file name"
};
struct NumberTarget {
    std::optional<long long>* value;
    const NumberRule* rule;
};
// Where every operand of a list goes, in order.
struct ListTarget {
    std::vector<const char*>* values;
};
using Target = std::variant<bool*, TextTarget, NumberTarget, ListTarget>;

// One line of a command's table.
struct Option {
    const char* name;   // with its dashes, "--seed"; an operand's has none, "FILE"
    const char* value;  // the value's name in the help, "N"; null for a flag or an operand
    const char* help;   // what it does, for the --help (wrapped to fit)
    Target target;
    bool required = false;
};

// A flag: `on` becomes true when given.
Option flag(const char* name, bool& on, const char* help);
// An option whose value is kept as given; an empty value is refused.
Option text(const char* name, const char* value, const char*& out, const char* what,
            const char* help);
// An option whose value is a whole number that `rule` accepts.
Option number(const char* name, const char* value, std::optional<long long>& out,
              const NumberRule& rule, const char* help);
// An operand: an argument that is no option. The operands of a table are
// filled in their order; one more is a usage error.
Option operand(const char* name, const char*& out, const char* help);
// Operands, as many as given (at least one when required); the help shows
// the name as "NAME...". It takes every operand, so it comes last.
Option operands(const char* name, std::vector<const char*>& out, const char* help);
// The same option, which the command line must give.
Option required(Option option);

// Reads argv[1] to argv[argc - 1] against `options`. Returns nullopt when the
// command should go on with the values in place; else the status to end
// with: EXIT_OK after printing the help on standard output, EXIT_USAGE after
// a usage error on standard error.
std::optional<int> parse_options(const Command& command, std::span<const Option> options, int argc,
                                 char** argv);

// Prints the command's --help on standard output.
void print_help(const Command& command, std::span<const Option> options);

// Prints the lab's table of exit statuses, for the tool's --help.
void print_exit_status_table();

}  // namespace delve::lab
