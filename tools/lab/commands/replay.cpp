// delve-lab replay: a game played back from a recording, or from a chosen
// seed with the keys on standard input.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "game/version.h"
#include "lab/cli/command.h"
#include "lab/recording/replay.h"
#include "platform/console.h"

namespace delve::lab {

namespace {

const char REPLAY_HELP[] =
    "Usage: delve-lab replay FILE [--final | --turn T] [--delay MS]\n"
    "       delve-lab replay --seed N\n"
    "\n"
    "With FILE, plays a recording made by 'delve-lab play --record' back headless:\n"
    "it prints exactly what the game printed and ends with the game's exit status.\n"
    "Every turn is checked against the recording; when one plays out otherwise\n"
    "(the game has changed since), the replay stops with \"out of sync at turn T\"\n"
    "and exit status 1. FILE '-' is standard input.\n"
    "\n"
    "  --final      print only the last screen and the ending\n"
    "  --turn T     stop after the screen of turn T (0 is the first screen)\n"
    "  --delay MS   wait MS milliseconds after each screen, to watch at a human pace\n"
    "\n"
    "With --seed N, plays the game with the dice seeded with N (0 to 4294967295)\n"
    "and the keys read from standard input: a file, a pipe or the keyboard. It\n"
    "prints exactly what delve prints for that seed and those keys, and ends with\n"
    "the same exit status: 0 after death, the last key's code after victory, 1\n"
    "when the keys run out during play.\n"
    "\n"
    "Exit status: the game's; 1 when out of sync; 2 on a usage error or a file\n"
    "that is not a readable recording.\n"
    "\n"
    "Examples:\n"
    "  delve-lab replay game.rec\n"
    "  delve-lab replay game.rec --turn 40 --delay 300\n"
    "  printf '6666' | delve-lab replay --seed 123\n";

constexpr long long DELAY_LIMIT_MS = 60000;
constexpr long long TURN_LIMIT = 2147483647;

struct ReplayOptions {
    const char* file = nullptr;
    const char* seed = nullptr;
    bool final_only = false;
    long long turn = -1;  // stop after this turn's screen; -1: play to the end
    long long delay_ms = 0;
};

void write_stdout(const char* data, std::size_t size) {
    std::fwrite(data, 1, size, stdout);
}

int replay_file(const ReplayOptions& options) {
    const std::string path = options.file;
    Recording recording;
    std::string error;
    if (!load_recording(path, recording, error)) {
        std::fprintf(stderr, "delve-lab replay: %s: %s\n", path.c_str(), error.c_str());
        return EXIT_USAGE;
    }

    std::string current;   // output since the last key read
    std::string last;      // the last piece of output before a key read
    std::string previous;  // the one before it
    bool wrote_since_pause = false;
    ReplayHooks hooks;
    if (options.final_only) {
        hooks.write = [&](const char* data, std::size_t size) { current.append(data, size); };
    } else {
        hooks.write = [&](const char* data, std::size_t size) {
            write_stdout(data, size);
            wrote_since_pause = true;
        };
    }
    hooks.before_key = [&](int turns) {
        if (!current.empty()) {
            previous = std::move(last);
            last = std::move(current);
            current.clear();
        }
        if (options.delay_ms > 0 && wrote_since_pause) {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
            wrote_since_pause = false;
        }
        return turns != options.turn;
    };
    const ReplayReport report = replay_recording(recording, hooks);

    if (report.out_of_sync_turn > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "delve-lab replay: %s: out of sync at turn %d: %s", path.c_str(),
                     report.out_of_sync_turn, report.difference.c_str());
        if (recording.game_version != GAME_VERSION) {
            std::fprintf(stderr, " (recorded with game %s, this is game %s)",
                         recording.game_version.c_str(), GAME_VERSION);
        }
        std::fputs("\n", stderr);
        return EXIT_CHECK_FAILED;
    }
    if (!report.ended) return EXIT_OK;  // stopped after the screen of the turn asked for

    if (options.final_only) {
        if (!current.empty()) {
            previous = std::move(last);
            last = std::move(current);
        }
        // An ending follows the last screen; input that ran out leaves the screen last.
        if (report.game.ending != Ending::InputEnded) std::fputs(previous.c_str(), stdout);
        std::fputs(last.c_str(), stdout);
    }
    std::fflush(stdout);
    if (!recording.finished) {
        std::fprintf(stderr,
                     "delve-lab replay: %s: the recording stops at turn %d, before the game's "
                     "end (the game was interrupted)\n",
                     path.c_str(), report.turns + 1);
    }
    if (options.turn > report.turns) {
        std::fprintf(stderr,
                     "delve-lab replay: %s: the game ended after %d turns, before the screen of "
                     "turn %lld\n",
                     path.c_str(), report.turns, options.turn);
    }
    return report.game.status;
}

}  // namespace

int replay_command(int argc, char** argv) {
    ReplayOptions options;
    const char* turn_text = nullptr;
    const char* delay_text = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (is_help(arg)) {
            std::fputs(REPLAY_HELP, stdout);
            return EXIT_OK;
        }
        const char** value = nullptr;
        const char* name = nullptr;
        for (const auto& [option, target] :
             {std::pair{"--seed", &options.seed}, std::pair{"--turn", &turn_text},
              std::pair{"--delay", &delay_text}}) {
            const std::size_t length = std::strlen(option);
            if (std::strcmp(arg, option) == 0) {
                if (i + 1 >= argc) return usage_error("replay", "%s needs a number", option);
                *target = argv[++i];
                value = target;
            } else if (std::strncmp(arg, option, length) == 0 && arg[length] == '=') {
                *target = arg + length + 1;
                value = target;
            }
            if (value != nullptr) {
                name = option;
                break;
            }
        }
        if (name != nullptr) continue;
        if (std::strcmp(arg, "--final") == 0) {
            options.final_only = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usage_error("replay", "unknown option '%s'", arg);
        } else if (options.file != nullptr) {
            return usage_error("replay", "one recording at a time: '%s' and '%s'", options.file,
                               arg);
        } else {
            options.file = arg;
        }
    }

    if (options.seed != nullptr) {
        if (options.file != nullptr) {
            return usage_error("replay", "give either a recording FILE or --seed N, not both");
        }
        if (options.final_only || turn_text != nullptr || delay_text != nullptr) {
            return usage_error("replay", "--final, --turn and --delay work on a recording FILE");
        }
        std::uint32_t seed = 0;
        if (!parse_seed(options.seed, seed)) {
            return usage_error("replay",
                               "'%s' is not a seed: give a whole number from 0 to 4294967295",
                               options.seed);
        }
        return platform::play_on_console("delve-lab", seed).status;
    }
    if (options.file == nullptr) {
        return usage_error("replay", "a recording FILE or --seed N is needed");
    }
    if (turn_text != nullptr && !parse_count(turn_text, 0, TURN_LIMIT, options.turn)) {
        return usage_error("replay", "'%s' is not a turn: give a whole number from 0 up",
                           turn_text);
    }
    if (delay_text != nullptr && !parse_count(delay_text, 0, DELAY_LIMIT_MS, options.delay_ms)) {
        return usage_error("replay", "'%s' is not a delay: give milliseconds from 0 to %lld",
                           delay_text, DELAY_LIMIT_MS);
    }
    if (options.final_only && turn_text != nullptr) {
        return usage_error("replay", "--final and --turn do not go together: choose one");
    }
    return replay_file(options);
}

}  // namespace delve::lab
