// delve-lab replay: a game played back from a recording, or from a chosen
// seed with the keys on standard input.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "platform/console.h"
#include "recording/replay.h"

namespace delve::lab {

// Declared ahead so that the functions below can name the command in messages before its
// definition, which in turn names run_replay.
const Command& replay_command();

namespace {

// The upper bound is the largest int, because the turn is compared with the game's int turn count.
constexpr NumberRule TURN_RULE{0, 2147483647, "a turn", "a whole number from 0 up"};
constexpr NumberRule DELAY_RULE{0, 60000, "a delay", "milliseconds from 0 to 60000"};

struct ReplayOptions {
    const char* file = nullptr;
    bool final_only = false;
    long long turn = -1;  // stop after this turn's screen; -1: play to the end
    // A delay of 0 means no pause between screens.
    long long delay_ms = 0;
};

// Loads FILE and plays it back through hooks. It then works out the status in a fixed order: an
// output failure first, then loss of sync, then an early stop by --turn, and only after that the
// final screens and notes.
int replay_file(const ReplayOptions& options) {
    const Command& command = replay_command();
    const std::string path = options.file;
    Recording recording;
    std::string error;
    // A file that cannot be read ends with EXIT_FILE. A file that is readable but is not a
    // recording ends with EXIT_USAGE, as REPLAY_EXITS lists.
    switch (load_recording(path, recording, error)) {
        case LoadResult::Loaded:
            break;
        case LoadResult::FileFailed:
            return fail(command, EXIT_FILE, "%s: %s", path.c_str(), error.c_str());
        case LoadResult::NotARecording:
            return fail(command, EXIT_USAGE, "%s: %s", path.c_str(), error.c_str());
    }

    std::string current;   // output since the last key read
    std::string last;      // the last piece of output before a key read
    std::string previous;  // the one before it
    // Makes --delay pause only after something was actually printed, so keys that print nothing
    // add no wait.
    bool wrote_since_pause = false;
    bool output_failed = false;  // and said so
    ReplayHooks hooks;
    // With --final nothing is printed during the replay. Output is collected in current and sorted
    // into screens by before_key.
    if (options.final_only) {
        hooks.write = [&](const char* data, std::size_t size) { current.append(data, size); };
    } else {
        hooks.write = [&](const char* data, std::size_t size) {
            write_standard_output(std::string_view(data, size));
            wrote_since_pause = true;
        };
    }
    // Runs before each key is read, with the number of turns played so far. Returning false stops
    // the replay.
    hooks.before_key = [&](int turns) {
        // Output since the last key becomes last, and the old last becomes previous. After screens
        // A, B and C, each followed by a key, previous is B and last is C. A key that printed
        // nothing leaves both as they were.
        if (!current.empty()) {
            previous = std::move(last);
            last = std::move(current);
            // A moved-from string is valid but its contents are unspecified, so it is emptied
            // before being appended to again.
            current.clear();
        }
        // The screen is flushed before the sleep, so it is seen during the wait. A flush that
        // fails stops the replay at once.
        if (options.delay_ms > 0 && wrote_since_pause) {
            output_failed = finish_standard_output(&command) != EXIT_OK;
            if (output_failed) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
            wrote_since_pause = false;
        }
        // Standard output that fails ends the replay: nobody sees it any more.
        return turns != options.turn && std::ferror(stdout) == 0;
    };
    const ReplayReport report = replay_recording(recording, hooks);

    // Output failure is checked first, so a broken standard output gives EXIT_FILE even when the
    // replay also lost sync.
    if (output_failed || finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    // A turn number above 0 means that turn played out otherwise than the recording did.
    if (report.out_of_sync_turn > 0) {
        return fail(command, EXIT_OUT_OF_SYNC, "%s: %s", path.c_str(),
                    replay_message(recording, report).c_str());
    }
    if (!report.ended) return EXIT_OK;  // stopped after the screen of the turn asked for

    // The output after the last key, such as an ending, is taken in too. Then previous and last
    // are the final screen and the ending, or just the final screen when the input ran out.
    if (options.final_only) {
        if (!current.empty()) {
            previous = std::move(last);
            last = std::move(current);
        }
        // An ending follows the last screen; input that ran out leaves the screen last.
        if (report.game.end.ending != Ending::InputEnded) write_standard_output(previous);
        write_standard_output(last);
    }
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    if (const std::string note = replay_message(recording, report); !note.empty()) {
        say(command, "%s: %s", path.c_str(), note.c_str());
    }
    // Asking for a turn past the end is only noted. The game's status is still returned.
    if (options.turn > report.turns) {
        say(command, "%s: the game ended after %d turns, before the screen of turn %lld",
            path.c_str(), report.turns, options.turn);
    }
    return report.game.status;
}

// Reads the command line into `options`, or `seed` for a game from a seed;
// returns EXIT_OK or EXIT_USAGE when the command ends here.
std::optional<int> read_replay_options(int argc, char** argv, ReplayOptions& options,
                                       std::optional<long long>& seed) {
    // These are kept as optionals to tell "not given" from a given 0, for the checks below.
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
    const Command& command = replay_command();
    if (const auto end = parse_options(command, table, argc, argv)) return end;
    // In seed mode the keys come from standard input. The options that work on a recording are
    // refused rather than ignored.
    if (seed.has_value()) {
        if (options.file != nullptr) {
            return usage_error(command, "give either a recording FILE or --seed N, not both");
        }
        if (options.final_only || turn.has_value() || delay.has_value()) {
            return usage_error(command, "--final, --turn and --delay work on a recording FILE");
        }
        return std::nullopt;
    }
    if (options.file == nullptr) {
        return usage_error(command, "a recording FILE or --seed N is needed");
    }
    // --final shows the end of the game and --turn cuts it short, so both at once are refused.
    if (options.final_only && turn.has_value()) {
        return usage_error(command, "--final and --turn do not go together: choose one");
    }
    options.turn = turn.value_or(-1);
    options.delay_ms = delay.value_or(0);
    return std::nullopt;
}

int run_replay(int argc, char** argv) {
    ReplayOptions options;
    std::optional<long long> seed;
    if (const auto end = read_replay_options(argc, argv, options, seed)) return *end;
    if (seed.has_value()) {
        // Seed mode returns the game's own status straight away, with none of the recording
        // checks.
        return platform::play_on_console("delve-lab", static_cast<std::uint32_t>(*seed)).status;
    }
    return replay_file(options);
}

// The help lists these statuses. EXIT_OK is noted because a replay stopped by --turn ends with 0,
// not with the game's status.
constexpr ExitNote REPLAY_EXITS[] = {
    {EXIT_OK, "--turn stopped the replay before the game's end"},
    {EXIT_USAGE, "a bad command line, or a file that is not a recording this delve-lab reads"},
    {EXIT_FILE, "FILE cannot be opened or read, or standard output cannot be written"},
    {EXIT_OUT_OF_SYNC, "the game played a turn otherwise than the recording"},
};

}  // namespace

// Built once, on the first call, and the same object is returned on every later call.
const Command& replay_command() {
    static const Command command{
        .name = "replay",
        .summary = "play a game back from a recording, or from a seed and keys",
        .run = run_replay,
        .description =
            "With FILE, plays a recording made by 'delve-lab play --record' back headless:\n"
            "it prints exactly what the game printed and ends with the game's exit status.\n"
            "Every turn is checked against the recording; when one plays out otherwise\n"
            "(the game has changed since), the replay stops with \"out of sync at turn T\"\n"
            "and exit status 6. --final, --turn and --delay work on FILE; a replay that\n"
            "--turn stops before the game's end ends with status 0.\n"
            "\n"
            "With --seed N, plays the game with the dice seeded with N (0 to 4294967295)\n"
            "and the keys read from standard input: a file, a pipe or the keyboard. It\n"
            "prints exactly what delve prints for that seed and those keys, and ends with\n"
            "the same exit status: 0 after death, the last key's code after victory, 1\n"
            "when the keys run out during play.\n",
        .exit_statuses = REPLAY_EXITS,
        .game_status = true,
        .examples =
            "delve-lab replay game.rec --turn 40 --delay 300\n"
            "delve-lab replay game.rec\n"
            "printf '6666' | delve-lab replay --seed 123\n",
    };
    return command;
}

}  // namespace delve::lab
