// delve-lab play: the game as delve plays it, with a chosen seed, and a
// recording written key by key as the game goes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lab/cli/command.h"
#include "lab/recording/check.h"
#include "lab/recording/format.h"
#include "platform/console.h"

namespace delve::lab {

namespace {

const char PLAY_HELP[] =
    "Usage: delve-lab play [--seed N] [--record FILE]\n"
    "\n"
    "Plays the game on this terminal exactly as delve does, with the dice seeded\n"
    "with N (0 to 4294967295), or with the clock as delve does. When the game\n"
    "ends, its seed is shown on standard error; give it to someone else with\n"
    "--seed and they play the very same dungeon.\n"
    "\n"
    "  --seed N       seed the dice with N instead of the clock\n"
    "  --record FILE  write every key read to FILE as the game goes (FILE is\n"
    "                 replaced); a game ended by Ctrl-C or a closed terminal\n"
    "                 still leaves every key up to then. Play it back with\n"
    "                 'delve-lab replay FILE'.\n"
    "\n"
    "Exit status: the game's (0 after death, the last key's code after victory,\n"
    "1 when input ends during play); 2 on a usage error or when FILE cannot be\n"
    "created.\n"
    "\n"
    "Example:\n"
    "  delve-lab play --seed 123 --record game.rec\n";

// What the watch functions share during a game.
struct PlaySession {
    std::uint32_t seed = 0;
    std::FILE* record = nullptr;  // null: no recording
    const char* record_path = nullptr;
    int record_errno = 0;  // the first error writing the recording, 0 if none
    RecordingWriter writer;
};

// Appends to the recording and pushes it to the system at once, so that it
// survives whatever ends the process next.
void record(PlaySession& session, const std::string& text) {
    // Any of three cases skips the write: no recording was asked for, the writer gave nothing to
    // add, or an earlier write failed. Stopping at the first failure keeps that failure's errno as
    // the one reported at the end.
    if (session.record == nullptr || text.empty() || session.record_errno != 0) return;
    // errno is cleared so that a failure which sets no errno can be told apart; EIO is kept for
    // that case.
    errno = 0;
    // Each piece is flushed as soon as it is written, so a game cut short by Ctrl-C or a closed
    // terminal still leaves every key up to then in the file.
    if (std::fwrite(text.data(), 1, text.size(), session.record) != text.size() ||
        std::fflush(session.record) != 0) {
        session.record_errno = errno != 0 ? errno : EIO;
    }
}

// This is the byte_read hook. Its context is the static session set in play_command, and it
// records each key the game reads, in the order read.
void on_byte(void* context, int byte) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.key(byte));
}

// This is the turn_done hook. After each turn it records a check computed from the game state, so
// that a replay can find the first turn that plays out otherwise.
void on_turn(void* context, const GameState& g) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.turn(turn_check(g)));
}

// Called once, after the game returns. The end line must be recorded before the file is closed,
// because once record is null, record() writes nothing.
void on_end(PlaySession& session, const GameResult& result) {
    record(session, session.writer.end(result.status));
    // A close failure is kept only when no earlier error was kept, so the message names the first
    // thing that went wrong.
    if (session.record != nullptr && std::fclose(session.record) != 0 &&
        session.record_errno == 0) {
        session.record_errno = errno != 0 ? errno : EIO;
    }
    session.record = nullptr;
    // The victory line has no line end: start the message on a line of its own.
    if (result.ending == Ending::Victory) std::fputs("\n", stderr);
    // The seed is printed whether or not a recording was made, so that a clock-seeded game can
    // still be played again with --seed.
    std::fprintf(stderr, "delve-lab play: seed %lu\n", static_cast<unsigned long>(session.seed));
    if (session.record_errno != 0) {
        std::fprintf(stderr, "delve-lab play: %s: the recording is incomplete: %s\n",
                     session.record_path, std::strerror(session.record_errno));
    }
}

}  // namespace

int play_command(int argc, char** argv) {
    const char* seed_text = nullptr;
    const char* record_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (is_help(arg)) {
            std::fputs(PLAY_HELP, stdout);
            return EXIT_OK;
        }
        // Both options are told apart by their third character: 's' for --seed, 'r' for --record.
        if (std::strcmp(arg, "--seed") == 0 || std::strcmp(arg, "--record") == 0) {
            if (i + 1 >= argc) {
                return usage_error("play", "%s needs %s", arg,
                                   arg[2] == 's' ? "a number" : "a file name");
            }
            (arg[2] == 's' ? seed_text : record_path) = argv[++i];
        } else if (std::strncmp(arg, "--seed=", 7) == 0) {
            seed_text = arg + 7;
        } else if (std::strncmp(arg, "--record=", 9) == 0) {
            record_path = arg + 9;
        } else {
            return usage_error("play", "unexpected argument '%s'", arg);
        }
    }
    static PlaySession session;  // lives until the process ends, as the game does
    // The clock gives the default seed. parse_seed overwrites it only when --seed was given, and a
    // bad seed text ends the command with a usage error.
    session.seed = platform::clock_seconds();
    if (seed_text != nullptr && !parse_seed(seed_text, session.seed)) {
        return usage_error("play", "'%s' is not a seed: give a whole number from 0 to 4294967295",
                           seed_text);
    }
    if (record_path != nullptr) {
        // Reached by "--record=" with nothing after the sign.
        if (*record_path == '\0') return usage_error("play", "--record needs a file name");
        // "wb" replaces any existing file. It is opened before the game starts, so a bad path
        // fails before any play.
        session.record = std::fopen(record_path, "wb");
        if (session.record == nullptr) {
            std::fprintf(stderr, "delve-lab play: cannot create %s: %s\n", record_path,
                         std::strerror(errno));
            return EXIT_USAGE;
        }
        session.record_path = record_path;
        // The start line holding the seed is written first, ahead of any key, so even a
        // clock-seeded game can be played back.
        record(session, session.writer.start(session.seed));
    }
    GameObserver watch;
    watch.context = &session;
    watch.byte_read = on_byte;
    watch.turn_done = on_turn;
    // This blocks for the whole game, calling on_byte for each key read and on_turn after each
    // turn.
    const GameResult result = platform::play_on_console("delve-lab", session.seed, watch);
    on_end(session, result);
    // The game's own status is returned, even when the recording failed; that failure is only
    // reported on standard error.
    return result.status;
}

}  // namespace delve::lab
