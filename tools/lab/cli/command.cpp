#include "lab/cli/command.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace delve::lab {

int replay_command(int argc, char** argv);
int play_command(int argc, char** argv);
int floors_command(int argc, char** argv);
int stats_command(int argc, char** argv);
int sim_command(int argc, char** argv);

namespace {

const Command COMMANDS[] = {
    {"play", "play the game with a chosen seed, and record it", play_command,
     "delve-lab play --seed 123 --record game.rec"},
    {"replay", "play a game back from a recording, or from a seed and keys", replay_command,
     "delve-lab replay game.rec --turn 40"},
    {"floors", "show the floors the generator lays out for a range of seeds", floors_command,
     "delve-lab floors --seed 123 --count 3 --floor 25"},
    {"stats", "generation statistics over many seeds", stats_command,
     "delve-lab stats --count 100000"},
    {"sim", "play many games with a bot and sum up the results", sim_command,
     "delve-lab sim --bot scorer --games 100000 --csv scorer.csv"},
};

}  // namespace

const Command* commands() {
    return COMMANDS;
}
int command_count() {
    return static_cast<int>(sizeof COMMANDS / sizeof COMMANDS[0]);
}

int usage_error(const char* command, const char* format, ...) {
    std::fprintf(stderr, "delve-lab %s: ", command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry 'delve-lab %s --help'.\n", command);
    return EXIT_USAGE;
}

bool parse_count(const char* text, long long low, long long high, long long& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;  // digits only, no sign
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parse_seed(const char* text, std::uint32_t& seed) {
    long long value = 0;
    if (!parse_count(text, 0, 0xFFFFFFFFLL, value)) return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

bool is_help(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

}  // namespace delve::lab
