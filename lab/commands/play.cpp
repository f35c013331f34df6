// delve-lab play: the game as delve plays it, with a chosen seed, and a
// recording written key by key as the game goes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "platform/console.h"
#include "recording/check.h"
#include "recording/format.h"
#include "recording/whole_file.h"

namespace delve::lab {

const Command& play_command();

namespace {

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
    if (session.record == nullptr || text.empty() || session.record_errno != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), session.record) != text.size() ||
        std::fflush(session.record) != 0) {
        session.record_errno = errno != 0 ? errno : EIO;
    }
}

void on_byte(void* context, int byte) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.key(byte));
}

void on_turn(void* context, const GameState& g) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.turn(turn_check(g)));
}

// Ends the recording and says how the game went; returns the status to end
// with: the game's, or EXIT_FILE when the recording could not be written.
int on_end(PlaySession& session, const GameResult& result) {
    record(session, session.writer.end(result.status));
    if (session.record != nullptr && std::fclose(session.record) != 0 &&
        session.record_errno == 0) {
        session.record_errno = errno != 0 ? errno : EIO;
    }
    session.record = nullptr;
    // The victory line has no line end: start the message on a line of its own.
    if (result.ending == Ending::Victory) std::fputs("\n", stderr);
    std::fprintf(stderr, "delve-lab %s: seed %lu\n", play_command().name,
                 static_cast<unsigned long>(session.seed));
    if (session.record_errno != 0) {
        return fail(
            play_command(), EXIT_FILE, "%s (the recording is incomplete)",
            files::failure("cannot write", session.record_path, session.record_errno).c_str());
    }
    return result.status;
}

int run_play(int argc, char** argv) {
    std::optional<long long> seed;
    const char* record_path = nullptr;
    const Option options[] = {
        number("--seed", "N", seed, SEED_RULE, "seed the dice with N instead of the clock"),
        text("--record", "FILE", record_path, "a file name",
             "write every key read to FILE as the game goes (FILE is replaced); a game ended "
             "by Ctrl-C or a closed terminal still leaves every key up to then. Play it back "
             "with 'delve-lab replay FILE'."),
    };
    const Command& command = play_command();
    if (const auto end = parse_options(command, options, argc, argv)) return *end;
    static PlaySession session;  // lives until the process ends, as the game does
    session.seed = seed.has_value() ? static_cast<std::uint32_t>(*seed) : platform::clock_seconds();
    if (record_path != nullptr) {
        session.record = std::fopen(record_path, "wb");
        if (session.record == nullptr) {
            return fail(command, EXIT_FILE, "%s",
                        files::failure("cannot create", record_path, errno).c_str());
        }
        session.record_path = record_path;
        record(session, session.writer.start(session.seed));
    }
    GameObserver watch;
    watch.context = &session;
    watch.byte_read = on_byte;
    watch.turn_done = on_turn;
    const GameResult result = platform::play_on_console("delve-lab", session.seed, watch);
    return on_end(session, result);
}

constexpr ExitNote PLAY_EXITS[] = {
    {EXIT_USAGE},
    {EXIT_FILE, "FILE cannot be created or written (the game is played to its end all the same)"},
};

}  // namespace

const Command& play_command() {
    static const Command command{
        .name = "play",
        .summary = "play the game with a chosen seed, and record it",
        .run = run_play,
        .description =
            "Plays the game on this terminal exactly as delve does, with the dice seeded\n"
            "with N (0 to 4294967295), or with the clock as delve does. When the game\n"
            "ends, its seed is shown on standard error; give it to someone else with\n"
            "--seed and they play the very same dungeon.\n",
        .exit_statuses = PLAY_EXITS,
        .game_status = true,
        .examples = "delve-lab play --seed 123 --record game.rec\n",
    };
    return command;
}

}  // namespace delve::lab
