#include "recording/replay.h"

#include <charconv>
#include <memory>

#include "game/version.h"
#include "input/keys.h"
#include "recording/check.h"

namespace delve {

namespace {

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// A game played headless: the record and its I/O on the heap, since together
// they are a few kilobytes.
struct Headless {
    GameState game;
    GameIo io;
};

}  // namespace

bool record_game(std::uint32_t seed, std::string_view keys, Recording& recording,
                 std::string& error) {
    recording = Recording{};
    recording.game_version = GAME_VERSION;
    recording.seed = seed;
    std::size_t at = 0;
    auto read = [&]() -> int {
        if (at == keys.size()) return KEY_END;
        return static_cast<unsigned char>(keys[at++]);
    };
    struct Turns {
        Recording* recording;
        const std::size_t* at;
    } turns{&recording, &at};
    const auto h = std::make_unique<Headless>();
    h->io.keys = key_source(read);
    h->io.observer.context = &turns;
    h->io.observer.turn_done = [](void* context, const GameState& g) {
        const auto& t = *static_cast<Turns*>(context);
        t.recording->turns.push_back(RecordedTurn{*t.at, turn_check(g)});
    };
    const GameResult result = run_game(h->game, h->io, seed);
    if (at < keys.size()) {
        return fail(error, "the game ended after " + std::to_string(at) + " of the " +
                               std::to_string(keys.size()) + " keys given");
    }
    recording.keys = std::string(keys);
    recording.finished = true;
    recording.status = result.status;
    return true;
}

namespace {

// Whether the game that made a recording closed its endings on the first
// byte read, as games from 1.2.0 on do. Before, an ending read a whole key:
// after Page Up's ESC it read "[5~" too, and its recording holds them. A
// version this code cannot read is taken for the current one.
bool closes_on_first_byte(std::string_view version) {
    int major = 0;
    int minor = 0;
    const char* const end = version.data() + version.size();
    const auto [after_major, major_error] = std::from_chars(version.data(), end, major);
    if (major_error != std::errc{} || after_major == end || *after_major != '.') return true;
    if (std::from_chars(after_major + 1, end, minor).ec != std::errc{}) return true;
    return major > 1 || (major == 1 && minor >= 2);
}

// How many bytes of `keys` a game before 1.2.0 read for the key that closes
// an ending, `keys` starting with its first byte: the key decoder's whole key.
std::size_t whole_key_size(std::string_view keys) {
    struct Source {
        std::string_view keys;
        std::size_t at = 0;
    } source{keys};
    const auto io = std::make_unique<GameIo>();
    io->keys.context = &source;
    io->keys.read = [](void* context) {
        auto& s = *static_cast<Source*>(context);
        return s.at < s.keys.size() ? static_cast<unsigned char>(s.keys[s.at++]) : KEY_END;
    };
    decode_key(*io);
    return source.at;  // a byte the decoder held back was read all the same
}

// Thrown to stop a replay: out of sync, or stopped by a hook.
struct StopReplay {};

// A replay in progress: feeds the recorded keys to the game and checks each
// turn against the recording.
class Replayer {
  public:
    Replayer(const Recording& recording, const ReplayHooks& hooks, ReplayReport& report)
        : recording_(recording), hooks_(hooks), report_(report) {}

    int read_key() {
        if (hooks_.before_key && !hooks_.before_key(report_.turns)) throw StopReplay{};
        const auto turn = static_cast<std::size_t>(report_.turns) + 1;
        if (turn <= recording_.turns.size() && at_ == recording_.turns[turn - 1].keys_end) {
            out_of_sync(report_.turns + 1,
                        "the game waited for another key where the recorded turn was over");
        }
        if (at_ == recording_.keys.size()) return KEY_END;
        return static_cast<unsigned char>(recording_.keys[at_++]);
    }

    void turn_done(const GameState& g) {
        const int turn = ++report_.turns;
        const auto index = static_cast<std::size_t>(turn) - 1;
        if (index >= recording_.turns.size()) {
            // A recording cut short between a turn's last key and its check
            // value: that turn cannot be checked. A finished game's last keys
            // never make a turn of their own.
            if (!recording_.finished) return;
            out_of_sync(turn, "the game resolved a turn the recording does not have");
        }
        const RecordedTurn& recorded = recording_.turns[index];
        if (at_ != recorded.keys_end) {
            out_of_sync(turn, "the turn was over before all its recorded keys were read");
        }
        if (turn_check(g) != recorded.check) {
            out_of_sync(turn, "the state after the turn differs from the recorded one");
        }
    }

    // Checks the ending against the recording once the game is over.
    void finish() {
        if (at_ < recording_.keys.size() && report_.game.end.ending != Ending::InputEnded &&
            at_ > 0 && !closes_on_first_byte(recording_.game_version)) {
            // An older game read the whole of the ending's key: the rest of
            // it is in the recording, unread now, and belongs to the ending.
            const std::string_view last_key = std::string_view(recording_.keys).substr(at_ - 1);
            if (whole_key_size(last_key) == last_key.size()) at_ = recording_.keys.size();
        }
        if (at_ < recording_.keys.size()) {
            report_.out_of_sync_turn = report_.turns + 1;
            report_.difference = "the game ended before all the recorded keys were read";
        } else if (recording_.finished && report_.game.status != recording_.status) {
            report_.out_of_sync_turn = report_.turns + 1;
            report_.difference = "the game ended with status " +
                                 std::to_string(report_.game.status) + ", the recording with " +
                                 std::to_string(recording_.status);
        } else {
            report_.ended = true;
        }
    }

  private:
    [[noreturn]] void out_of_sync(int turn, std::string difference) {
        report_.out_of_sync_turn = turn;
        report_.difference = std::move(difference);
        throw StopReplay{};
    }

    const Recording& recording_;
    const ReplayHooks& hooks_;
    ReplayReport& report_;
    std::size_t at_ = 0;  // the next recorded key
};

}  // namespace

ReplayReport replay_recording(const Recording& recording, const ReplayHooks& hooks) {
    ReplayReport report;
    Replayer replayer(recording, hooks, report);
    const auto h = std::make_unique<Headless>();
    h->io.keys = KeySource{
        &replayer, [](void* context) { return static_cast<Replayer*>(context)->read_key(); }};
    if (hooks.write) {
        h->io.output = output_sink(hooks.write);
    }
    h->io.observer.context = &replayer;
    h->io.observer.turn_done = [](void* context, const GameState& g) {
        static_cast<Replayer*>(context)->turn_done(g);
    };
    try {
        report.game = run_game(h->game, h->io, recording.seed);
    } catch (const StopReplay&) {
        return report;
    }
    replayer.finish();
    return report;
}

std::string replay_message(const Recording& recording, const ReplayReport& report) {
    if (report.out_of_sync_turn > 0) {
        std::string message = "out of sync at turn " + std::to_string(report.out_of_sync_turn) +
                              ": " + report.difference;
        if (recording.game_version != GAME_VERSION) {
            message += " (recorded with game " + recording.game_version + ", this is game " +
                       GAME_VERSION + ")";
        }
        return message;
    }
    if (report.ended && !recording.finished) {
        return "the recording stops at turn " + std::to_string(report.turns + 1) +
               ", before the game's end (the game was interrupted)";
    }
    return "";
}

}  // namespace delve
