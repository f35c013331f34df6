// Recordings made and played back: a game played from a seed and keys is
// recorded with its check values, and a recording is replayed with every turn
// checked against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/runner.h"
#include "recording/format.h"

namespace delve {

// Plays the game with `seed` and `keys` headless and records it, check values
// included. Fails when keys are left over after the game has ended.
bool record_game(std::uint32_t seed, std::string_view keys, Recording& recording,
                 std::string& error);

// What a replay of a recording is told, and tells.
struct ReplayHooks {
    // The game's output, in the pieces it flushes. Empty: none is made.
    std::function<void(const char* data, std::size_t size)> write;
    // Called right before each key read (all output so far has been written),
    // with the number of turns resolved; returning false stops the replay.
    std::function<bool(int turns)> before_key;
};

struct ReplayReport {
    bool ended = false;        // the game ran to its end, in step with the recording
    GameResult game;           // how it ended, when it did
    int turns = 0;             // turns resolved
    int out_of_sync_turn = 0;  // the first turn that played out otherwise, 0 if none
    std::string difference;    // what differed there
};

// Replays a recording headless, checking every turn against it. Neither
// `ended` nor `out_of_sync_turn` set means a hook stopped the replay.
ReplayReport replay_recording(const Recording& recording, const ReplayHooks& hooks);

// What a replay that did not play its recording to the recorded end says, in
// the words of every player of recordings (delve-lab replay, the page):
// "out of sync at turn T: WHAT", with both games' versions when they differ,
// when the game played a turn otherwise; "the recording stops at turn T,
// before the game's end (the game was interrupted)" when the game went in
// step to the end of a recording cut short. Empty otherwise.
std::string replay_message(const Recording& recording, const ReplayReport& report);

}  // namespace delve
