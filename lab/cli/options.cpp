/*
 * Turns one table of options per command into both that command's parser and its --help.
 * parse_options reads argv once and sends each argument to take_operand or take_option. Those find
 * the matching table line and pass the raw text to set_value, which writes through the line's
 * Target into the caller's variables. A Reading holds the table and a per-line "given" vector; it
 * is used to fill operands in order and, at the end, to check required lines. print_help prints
 * the usage, description, option list, notes, extra help, exit statuses and examples in that
 * order, wrapped to HELP_WIDTH by wrap and print_hanging.
 */
#include "lab/cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace delve::lab {

namespace {

constexpr std::size_t HELP_WIDTH = 79;  // the longest line --help prints

// Only the first character of the name tells an operand from an option, so every option name in a
// table must start with '-' and no operand name may.
bool is_operand(const Option& option) {
    return option.name[0] != '-';
}

// A bool* target is what makes an option take no value; take_option relies on this to decide
// whether to consume the next argument.
bool is_flag(const Option& option) {
    return std::holds_alternative<bool*>(option.target);
}

// What an option's value is, for "--seed needs a number".
const char* value_noun(const Option& option) {
    if (const auto* text_target = std::get_if<TextTarget>(&option.target)) {
        return text_target->what;
    }
    return "a number";
}

// How the help shows the option: "--seed N", "--csv", "FILE", "FILE...".
std::string label(const Option& option) {
    std::string shown = option.name;
    // The ellipsis goes right after the name and before any value name, so a list operand FILE
    // shows as "FILE...".
    if (std::holds_alternative<ListTarget>(option.target)) shown += "...";
    if (option.value != nullptr) {
        shown += ' ';
        shown += option.value;
    }
    return shown;
}

// `text` cut at spaces into lines of at most `width` characters (a longer
// word stands on a line of its own).
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Each pass takes the text up to the next space as one word. Runs of spaces give empty words,
    // which are skipped but still move start on. Example with width 10 and "aa bbb cccc dd": "aa
    // bbb" is 6 characters, and adding " cccc" would make 11, so "aa bbb" is pushed and "cccc dd"
    // (7) becomes the second line.
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // The line is flushed only when it already holds something, so a word longer than width
        // lands on a fresh line and is not split.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!word.empty()) {
            if (!line.empty()) line += ' ';
            line += word;
        }
        start = end + 1;
    }
    // An empty text still gives one empty line, so callers can read lines.front() without a check.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void print_usage(const Command& command, std::span<const Option> options) {
    std::string line = std::string("Usage: delve-lab ") + command.name;
    // Continued lines are indented to one past the command name, so their items line up under the
    // first option. With "Usage: delve-lab dataset" (24 characters), they start at column 25.
    const std::size_t indent = line.size() + 1;
    for (const Option& option : options) {
        std::string piece = label(option);
        // The brackets count toward the width check below.
        if (!option.required) piece = '[' + piece + ']';
        if (line.size() + 1 + piece.size() > HELP_WIDTH) {
            std::printf("%s\n", line.c_str());
            line.assign(indent - 1, ' ');
        }
        line += ' ';
        line += piece;
    }
    std::printf("%s\n\n", line.c_str());
}

void print_option_list(std::span<const Option> options) {
    // This line is in no table because parse_options handles -h and --help itself. Its null bool*
    // target makes it a flag, so label shows no value name; it is listed last.
    const Option help_option{"-h, --help", nullptr, "show this help", static_cast<bool*>(nullptr)};
    std::vector<const Option*> listed;
    for (const Option& option : options) listed.push_back(&option);
    listed.push_back(&help_option);
    std::size_t width = 0;
    // The label column is as wide as the longest label, and the help text wraps in what is left.
    // Example: a longest label of 14 puts the help at column 2+14+2 = 18 and wraps it at 79-18 =
    // 61 characters.
    for (const Option* option : listed) width = std::max(width, label(*option).size());
    const std::size_t column = 2 + width + 2;
    std::fputs("Options:\n", stdout);
    for (const Option* option : listed) {
        const std::vector<std::string> lines = wrap(option->help, HELP_WIDTH - column);
        // The first wrapped line shares the label's row; the later lines are padded by `column`
        // spaces so they sit under it.
        std::printf("  %-*s  %s\n", static_cast<int>(width), label(*option).c_str(),
                    lines.front().c_str());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::printf("%*s%s\n", static_cast<int>(column), "", lines[i].c_str());
        }
    }
    std::fputs("\n", stdout);
}

// Prints `text` wrapped to the help's width, its first line after `first`
// and the others indented as far.
void print_hanging(const std::string& first, std::string_view text) {
    // The wrap width is whatever the prefix leaves; for "  64  " (6 characters) that is 73.
    const std::vector<std::string> lines = wrap(text, HELP_WIDTH - first.size());
    std::printf("%s%s\n", first.c_str(), lines.front().c_str());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::printf("%*s%s\n", static_cast<int>(first.size()), "", lines[i].c_str());
    }
}

void print_exit_statuses(const Command& command) {
    std::fputs("Exit status:\n", stdout);
    // Commands that end with the game's own status get this lead line before their listed notes.
    if (command.game_status) {
        print_hanging("  ",
                      "the game's own (0 after death, the last key's code after victory, 1 when "
                      "the keys run out during play), or:");
    }
    for (const ExitNote& note : command.exit_statuses) {
        // When exit_status returns null, the words start empty and only the detail shows; a note
        // without detail shows only the name.
        const ExitStatus* line = exit_status(note.status);
        std::string words = line != nullptr ? line->name : "";
        if (note.detail != nullptr) words += std::string(": ") + note.detail;
        print_hanging("  " + std::to_string(note.status) + "  ", words);
    }
    std::fputs("\n", stdout);
}

void print_examples(const char* examples) {
    const std::string_view all = examples;
    // The heading is plural only when a newline comes before the last character, so one example
    // ending in a newline still counts as one.
    const bool several = all.find('\n') < all.size() - 1;
    std::fputs(several ? "Examples:\n" : "Example:\n", stdout);
    std::size_t start = 0;
    // A trailing newline sets start to the size, which ends the loop, so no empty example line is
    // printed.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        std::printf("  %.*s\n", static_cast<int>(line.size()), line.data());
        start = end + 1;
    }
}

// Sets the option's target from `value`, which is null for a flag given
// alone. Returns nullopt, or EXIT_USAGE after a usage error.
std::optional<int> set_value(const Command& command, const Option& option, const char* value) {
    if (bool* const* on = std::get_if<bool*>(&option.target)) {
        // A flag can receive a value only through the "--name=value" form, and that form is
        // refused here.
        if (value != nullptr) return usage_error(command, "%s takes no value", option.name);
        **on = true;
        return std::nullopt;
    }
    if (const auto* list = std::get_if<ListTarget>(&option.target)) {
        // Each list value is appended in command-line order, and no check for an empty value is
        // made.
        list->values->push_back(value);
        return std::nullopt;
    }
    if (const auto* text_target = std::get_if<TextTarget>(&option.target)) {
        // An empty value (from "--out=" or an empty next argument) is refused for options but kept
        // for an operand.
        if (*value == '\0' && !is_operand(option)) {
            return usage_error(command, "%s needs %s", option.name, text_target->what);
        }
        *text_target->value = value;
        return std::nullopt;
    }
    // The three other alternatives have already returned, so the number target is the only one
    // left.
    const auto& number_target = std::get<NumberTarget>(option.target);
    const NumberRule& rule = *number_target.rule;
    // parse_whole checks the digits and the rule's range; then the rule's optional accept hook
    // vets the value. Both failures give the rule's message. Example: with a rule from 1 to 64,
    // "0", "65" and "+3" all fail.
    const std::optional<long long> parsed = parse_whole(value, rule.low, rule.high);
    if (!parsed.has_value() || (rule.accept != nullptr && !rule.accept(*parsed))) {
        return usage_error(command, "%s", number_rule_message(rule, value).c_str());
    }
    *number_target.value = parsed;
    return std::nullopt;
}

// What parse_options keeps track of.
struct Reading {
    const Command& command;
    std::span<const Option> options;
    // Marks which table lines have been seen; it drives both the order in which operands are
    // filled and the required check.
    std::vector<bool> given;  // by the options' index
};

// Gives `arg` to the first operand still free.
std::optional<int> take_operand(Reading& reading, const char* arg) {
    // Operands are tried in table order. A single operand that is already filled is passed over,
    // but a list operand keeps taking arguments, which is why it must come last.
    const Option* last = nullptr;
    for (std::size_t i = 0; i < reading.options.size(); ++i) {
        const Option& option = reading.options[i];
        if (!is_operand(option)) continue;
        last = &option;
        if (reading.given[i] && !std::holds_alternative<ListTarget>(option.target)) continue;
        reading.given[i] = true;
        return set_value(reading.command, option, arg);
    }
    // With no operand in the table, the argument is just unexpected. Otherwise every single
    // operand is full, and the message names the last one together with its earlier value.
    if (last == nullptr) return usage_error(reading.command, "unexpected argument '%s'", arg);
    return usage_error(reading.command, "one %s at a time: '%s' and '%s'", last->name,
                       *std::get<TextTarget>(last->target).value, arg);
}

// Reads the option at argv[at], and its value; moves `at` past what it read.
std::optional<int> take_option(Reading& reading, int& at, int argc, char** argv) {
    const Command& command = reading.command;
    const char* arg = argv[at];
    const std::string_view given = arg;
    // Only long options can carry "=value". For "-x=1", equals stays npos and the whole argument
    // is looked up as a name.
    const std::size_t equals = given.starts_with("--") ? given.find('=') : std::string_view::npos;
    const std::string_view name = given.substr(0, equals);
    const auto found = std::find_if(
        reading.options.begin(), reading.options.end(),
        [name](const Option& option) { return !is_operand(option) && name == option.name; });
    if (found == reading.options.end()) {
        // "--help=x" gets here because parse_options matches only the exact "--help", so it gets
        // its own message instead of "unknown option".
        if (name == "--help") return usage_error(command, "--help takes no value");
        return usage_error(command, "unknown option '%.*s'", static_cast<int>(name.size()),
                           name.data());
    }
    const char* value = nullptr;
    if (equals != std::string_view::npos) {
        // The value starts just past the '=' and may be empty.
        value = arg + equals + 1;
    } else if (!is_flag(*found)) {
        // An option with a value and no '=' takes the next argument whatever it looks like, even
        // one starting with '-'. Moving `at` forward makes parse_options skip that argument.
        if (at + 1 >= argc)
            return usage_error(command, "%s needs %s", found->name, value_noun(*found));
        value = argv[++at];
    }
    // Repeating an option is not an error; the later value overwrites the earlier one.
    reading.given[static_cast<std::size_t>(found - reading.options.begin())] = true;
    return set_value(command, *found, value);
}

}  // namespace

std::optional<long long> parse_whole(std::string_view text, long long low, long long high) {
    // Checking the digits first means from_chars never sees a sign or a space. from_chars still
    // reports overflow of long long, and the range check comes last. Example: "007" gives 7, while
    // "" and "-1" give nullopt.
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

Option flag(const char* name, bool& on, const char* help) {
    return {name, nullptr, help, &on};
}

Option text(const char* name, const char* value, const char*& out, const char* what,
            const char* help) {
    return {name, value, help, TextTarget{&out, what}};
}

Option number(const char* name, const char* value, std::optional<long long>& out,
              const NumberRule& rule, const char* help) {
    return {name, value, help, NumberTarget{&out, &rule}};
}

Option operand(const char* name, const char*& out, const char* help) {
    // The name doubles as the TextTarget's noun, and the null value name makes label show the name
    // alone.
    return {name, nullptr, help, TextTarget{&out, name}};
}

Option operands(const char* name, std::vector<const char*>& out, const char* help) {
    return {name, nullptr, help, ListTarget{&out}};
}

Option required(Option option) {
    option.required = true;
    return option;
}

std::optional<int> parse_options(const Command& command, std::span<const Option> options, int argc,
                                 char** argv) {
    // One "given" entry per table line, all false at the start.
    Reading reading{command, options, std::vector<bool>(options.size())};
    bool operands_only = false;  // after "--"
    for (int at = 1; at < argc; ++at) {
        const std::string_view arg = argv[at];
        std::optional<int> end;
        // A lone "-" and any argument not starting with '-' are operands, as is everything after
        // "--".
        if (operands_only || arg.size() < 2 || arg[0] != '-') {
            end = take_operand(reading, argv[at]);
        } else if (arg == "--") {
            operands_only = true;
        } else if (arg == "-h" || arg == "--help") {
            print_help(command, options);
            return EXIT_OK;
        } else {
            end = take_option(reading, at, argc, argv);
        }
        // The first error, or the help, ends reading at once.
        if (end.has_value()) return end;
    }
    // Required lines are checked only after all arguments are read, in table order, so the first
    // missing one is the one named.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].required && !reading.given[i]) {
            return usage_error(command, "%s is needed", label(options[i]).c_str());
        }
    }
    return std::nullopt;
}

void print_help(const Command& command, std::span<const Option> options) {
    print_usage(command, options);
    std::printf("%s\n", command.description);
    print_option_list(options);
    if (command.notes != nullptr) std::printf("%s\n", command.notes);
    // Lets a command add a section of its own, such as the dataset command's list of players,
    // before the exit statuses.
    if (command.more_help != nullptr) command.more_help();
    print_exit_statuses(command);
    print_examples(command.examples);
}

void print_exit_status_table() {
    std::fputs("Exit status:\n", stdout);
    for (const ExitStatus& line : EXIT_STATUSES) {
        print_hanging("  " + std::to_string(line.status) + "  ", line.meaning);
    }
}

}  // namespace delve::lab
