// delve-lab replay: a game played back from a recording, or from a chosen
// seed with the keys on standard input.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "game/version.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/recording/replay.h"
#include "platform/console.h"

namespace delve::lab {

// Declared ahead so that read_replay_options can hand the command to parse_options before its
// definition at the end of the file.
const Command& replay_command();

namespace {

// The upper bound is the largest int, matching the int turn count that before_key receives.
constexpr NumberRule TURN_RULE{0, 2147483647, "a turn", "a whole number from 0 up"};
constexpr NumberRule DELAY_RULE{0, 60000, "a delay", "milliseconds from 0 to 60000"};

struct ReplayOptions {
    const char* file = nullptr;
    bool final_only = false;
    // -1 cannot equal a turn count, which starts at 0, so before_key then never stops the replay.
    long long turn = -1;  // stop after this turn's screen; -1: play to the end
    long long delay_ms = 0;
};

void write_stdout(const char* data, std::size_t size) {
    std::fwrite(data, 1, size, stdout);
}

// Loads the recording and replays it through hooks. The output is either printed as it comes or,
// with --final, buffered so that only the last screens are printed. The result is the game's
// status, EXIT_CHECK_FAILED when out of sync, or EXIT_USAGE when the file cannot be loaded.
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
    // Set by the printing write hook and cleared after each pause, so no wait happens when nothing
    // was shown since the last one.
    bool wrote_since_pause = false;
    ReplayHooks hooks;
    // With --final, output goes into current; otherwise it is written straight to standard output.
    if (options.final_only) {
        hooks.write = [&](const char* data, std::size_t size) { current.append(data, size); };
    } else {
        hooks.write = [&](const char* data, std::size_t size) {
            write_stdout(data, size);
            wrote_since_pause = true;
        };
    }
    // Called before each key is read. The replay goes on while this returns true. With --turn 0 it
    // returns false at the first key read, right after the first screen.
    hooks.before_key = [&](int turns) {
        // Buffers rotate only when output came since the last key, so key reads that print nothing
        // do not push the last screen out.
        if (!current.empty()) {
            previous = std::move(last);
            last = std::move(current);
            current.clear();
        }
        // stdout is flushed before sleeping so the screen is visible during the pause.
        if (options.delay_ms > 0 && wrote_since_pause) {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
            wrote_since_pause = false;
        }
        return turns != options.turn;
    };
    const ReplayReport report = replay_recording(recording, hooks);

    // A positive turn means the replay stopped at a mismatch. stdout is flushed first so the
    // screens already played come before the error line.
    if (report.out_of_sync_turn > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "delve-lab replay: %s: out of sync at turn %d: %s", path.c_str(),
                     report.out_of_sync_turn, report.difference.c_str());
        // The version note is added only when the versions differ, as a likely cause of the
        // mismatch.
        if (recording.game_version != GAME_VERSION) {
            std::fprintf(stderr, " (recorded with game %s, this is game %s)",
                         recording.game_version.c_str(), GAME_VERSION);
        }
        std::fputs("\n", stderr);
        return EXIT_CHECK_FAILED;
    }
    // Not ended with no mismatch means before_key returned false at the turn asked for.
    if (!report.ended) return EXIT_OK;  // stopped after the screen of the turn asked for

    // Output after the last key read is still in current, so it is rotated in once more before
    // printing.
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
    // An unfinished recording has no end line, so the game ended by running out of keys.
    if (!recording.finished) {
        std::fprintf(stderr,
                     "delve-lab replay: %s: the recording stops at turn %d, before the game's "
                     "end (the game was interrupted)\n",
                     path.c_str(), report.turns + 1);
    }
    // For example, --turn 500 on a game of 300 turns plays to the end and then reports that turn
    // 500 was never reached.
    if (options.turn > report.turns) {
        std::fprintf(stderr,
                     "delve-lab replay: %s: the game ended after %d turns, before the screen of "
                     "turn %lld\n",
                     path.c_str(), report.turns, options.turn);
    }
    return report.game.status;
}

// Reads the command line into `options`, or `seed` for a game from a seed;
// returns EXIT_OK or EXIT_USAGE when the command ends here.
std::optional<int> read_replay_options(int argc, char** argv, ReplayOptions& options,
                                       std::optional<long long>& seed) {
    // Kept as optionals so that seed mode can tell whether --turn or --delay was given at all.
    std::optional<long long> turn;
    std::optional<long long> delay;
    const Option table[] = {
        operand("FILE", options.file, "the recording to play back; '-' is standard input"),
        flag("--final", options.final_only, "print only the last screen and the ending"),
        number("--turn", "T", turn, TURN_RULE,
               "stop after the screen of turn T (0 is the first screen)"),
        number("--delay", "MS", delay, DELAY_RULE,
               "wait MS milliseconds after each screen, to watch at a human pace"),
        number("--seed", "N", seed, SEED_RULE,
               "play the game with the dice seeded with N and the keys read from standard "
               "input, instead of a recording"),
    };
    // A value means the command ends here, with that exit status, for help or a usage error.
    if (const auto end = parse_options(replay_command(), table, argc, argv)) return end;
    if (seed.has_value()) {
        if (options.file != nullptr) {
            return usage_error("replay", "give either a recording FILE or --seed N, not both");
        }
        if (options.final_only || turn.has_value() || delay.has_value()) {
            return usage_error("replay", "--final, --turn and --delay work on a recording FILE");
        }
        return std::nullopt;
    }
    if (options.file == nullptr) {
        return usage_error("replay", "a recording FILE or --seed N is needed");
    }
    if (options.final_only && turn.has_value()) {
        return usage_error("replay", "--final and --turn do not go together: choose one");
    }
    // The -1 default keeps before_key from ever stopping the replay.
    options.turn = turn.value_or(-1);
    options.delay_ms = delay.value_or(0);
    return std::nullopt;
}

int run_replay(int argc, char** argv) {
    ReplayOptions options;
    std::optional<long long> seed;
    if (const auto end = read_replay_options(argc, argv, options, seed)) return *end;
    if (seed.has_value()) {
        // SEED_RULE has already bounded the value to 32 bits, so the cast keeps it whole. The keys
        // come from standard input, not from a recording.
        return platform::play_on_console("delve-lab", static_cast<std::uint32_t>(*seed)).status;
    }
    return replay_file(options);
}

}  // namespace

// Built once on first call; the reference stays valid for the rest of the process.
const Command& replay_command() {
    static const Command command{
        "replay",
        "play a game back from a recording, or from a seed and keys",
        run_replay,
        "With FILE, plays a recording made by 'delve-lab play --record' back headless:\n"
        "it prints exactly what the game printed and ends with the game's exit status.\n"
        "Every turn is checked against the recording; when one plays out otherwise\n"
        "(the game has changed since), the replay stops with \"out of sync at turn T\"\n"
        "and exit status 1. --final, --turn and --delay work on FILE.\n"
        "\n"
        "With --seed N, plays the game with the dice seeded with N (0 to 4294967295)\n"
        "and the keys read from standard input: a file, a pipe or the keyboard. It\n"
        "prints exactly what delve prints for that seed and those keys, and ends with\n"
        "the same exit status: 0 after death, the last key's code after victory, 1\n"
        "when the keys run out during play.\n",
        "Exit status: the game's; 1 when out of sync; 2 on a usage error or a file\n"
        "that is not a readable recording.\n",
        "delve-lab replay game.rec --turn 40 --delay 300\n"
        "delve-lab replay game.rec\n"
        "printf '6666' | delve-lab replay --seed 123\n",
    };
    return command;
}

}  // namespace delve::lab
