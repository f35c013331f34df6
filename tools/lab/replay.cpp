// delve-lab replay: the game from a chosen seed, keys from standard input.
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "platform/console.h"

namespace delve::lab {

namespace {

const char REPLAY_HELP[] =
    "Usage: delve-lab replay --seed N\n"
    "\n"
    "Plays the game with the dice seeded with N (0 to 4294967295) and the keys\n"
    "read from standard input: a file, a pipe or the keyboard. It prints exactly\n"
    "what delve prints for that seed and those keys, and ends with the same exit\n"
    "status: 0 after death, the last key's code after victory, 1 when the keys\n"
    "run out during play.\n"
    "\n"
    "Example:\n"
    "  printf '6666' | delve-lab replay --seed 123\n";

}  // namespace

// Accepts --seed N or --seed=N, and the last one given wins. Arguments are read in order, so a bad
// argument before --help ends with a usage error instead of the help.
int replay_command(int argc, char** argv) {
    const char* seed_text = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (is_help(argv[i])) {
            std::fputs(REPLAY_HELP, stdout);
            return EXIT_OK;
        }
        if (std::strcmp(argv[i], "--seed") == 0) {
            // --seed as the last argument has no number after it.
            if (i + 1 >= argc) return usage_error("replay", "--seed needs a number");
            seed_text = argv[++i];
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            // 7 is the length of "--seed=".
            seed_text = argv[i] + 7;
        } else {
            return usage_error("replay", "unexpected argument '%s'", argv[i]);
        }
    }
    if (seed_text == nullptr) return usage_error("replay", "a seed is needed: --seed N");
    std::uint32_t seed = 0;
    if (!parse_seed(seed_text, seed)) {
        return usage_error("replay", "'%s' is not a seed: give a whole number from 0 to 4294967295",
                           seed_text);
    }
    // The game's exit status is returned unchanged.
    return platform::play_on_console("delve-lab", seed);
}

}  // namespace delve::lab
