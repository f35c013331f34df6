// delve in a browser: what the page (web/src/) calls in the WebAssembly
// build. A game on the page's console, recorded as `delve-lab play --record`
// records one, and a recording played back as `delve-lab replay` plays it,
// with the page setting the pace. The page's side of every extern "C"
// function below is in web/console_library.js.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "recording/check.h"
#include "recording/format.h"
#include "recording/replay.h"

extern "C" {
// Appends text to the recording of the game being played.
void delve_web_record(const char* text, std::size_t size);
// A replay has begun: its seed and the number of turns it holds.
void delve_web_replay_started(std::uint32_t seed, int turns);
// Right before each key of a replay, with the turns resolved so far: waits
// until the page wants the next turn, and returns 0 to stop the replay.
int delve_web_replay_step(int turns);
// Why a replay stopped or cannot start, for the page to show as text.
void delve_web_message(const char* text, std::size_t size);

// Called by the page.
std::uint32_t delve_web_clock();
int delve_web_play(std::uint32_t seed);
int delve_web_replay(const char* text, std::size_t size);
}

namespace {

// What delve_web_replay returns besides a game's exit status (0 to 255).
constexpr int REPLAY_STOPPED = -1;      // the page stopped it
constexpr int REPLAY_UNREADABLE = -2;   // not a recording this game reads
constexpr int REPLAY_OUT_OF_SYNC = -3;  // the game played a turn otherwise

void record(const std::string& text) {
    if (!text.empty()) delve_web_record(text.data(), text.size());
}

void message(const std::string& text) {
    delve_web_message(text.data(), text.size());
}

void on_byte(void* context, int byte) {
    record(static_cast<delve::RecordingWriter*>(context)->key(byte));
}

void on_turn(void* context, const delve::GameState& g) {
    record(static_cast<delve::RecordingWriter*>(context)->turn(delve::turn_check(g)));
}

}  // namespace

std::uint32_t delve_web_clock() {
    return delve::platform::clock_seconds();
}

// Plays one game with the dice seeded with `seed` and returns its exit
// status. The recording grows key by key, as the game goes; in the page the
// keys only run out when the page takes the game away, which leaves the
// recording without its end, as a game interrupted in a terminal does.
int delve_web_play(std::uint32_t seed) {
    delve::RecordingWriter writer;
    record(writer.start(seed));
    delve::GameObserver watch;
    watch.context = &writer;
    watch.byte_read = on_byte;
    watch.turn_done = on_turn;
    const delve::GameResult result = delve::platform::play_on_console("delve", seed, watch);
    if (result.end.ending != delve::Ending::InputEnded) record(writer.end(result.status));
    return result.status;
}

// Replays a recording on the page's console, every turn checked against it,
// and returns the game's exit status, or one of the REPLAY_ values with a
// message that says why, in the words of `delve-lab replay`.
int delve_web_replay(const char* text, std::size_t size) {
    delve::Recording recording;
    std::string error;
    if (!delve::parse_recording(std::string_view(text, size), recording, error)) {
        message(error);
        return REPLAY_UNREADABLE;
    }
    delve_web_replay_started(recording.seed, static_cast<int>(recording.turns.size()));
    const delve::OutputSink sink = delve::platform::console_output();
    delve::ReplayHooks hooks;
    hooks.write = [sink](const char* data, std::size_t n) { sink.write(sink.context, data, n); };
    hooks.before_key = [](int turns) { return delve_web_replay_step(turns) != 0; };
    const delve::ReplayReport report = delve::replay_recording(recording, hooks);

    const std::string why = delve::replay_message(recording, report);
    if (report.out_of_sync_turn > 0) {
        message(why);
        return REPLAY_OUT_OF_SYNC;
    }
    if (!report.ended) return REPLAY_STOPPED;
    if (!why.empty()) message(why);
    return report.game.status;
}
