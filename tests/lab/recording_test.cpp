// Recordings: what a game writes reads back the same, a replay follows the
// game byte for byte, a changed game is caught at the very turn it changes,
// and no file, however damaged, gets past the reader unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/io.h"
#include "game/version.h"
#include "lab/files/save_recording.h"
#include "recording/replay.h"
#include "support/golden.h"
#include "support/scripted_game.h"

namespace delve::lab {
namespace {

// Random keys, mostly moves, some that the game ignores.
std::string random_keys(unsigned seed, std::size_t count) {
    // The generator is seeded from `seed` alone, so the same seed and count always give the same
    // keys. Tests rely on this to play a game again and compare.
    std::mt19937 rng(seed);
    // Digits 1 to 9 appear twice each, so 18 of the 23 characters are digits. The backslash and
    // newline also pass through the recording's text form, where they cannot stand raw on a line.
    const std::string alphabet = "123456789123456789x0 \n\\";
    std::string keys;
    for (std::size_t i = 0; i < count; ++i) keys += alphabet[rng() % alphabet.size()];
    return keys;
}

// What one game left behind. `keys` can be shorter than the keys given: keys still unread when the
// game ends are not in it. `result` holds the game's exit status and ending.
struct Played {
    std::string keys;  // the keys the game read
    std::string output;
    GameResult result;
};

// Plays `keys` with `seed` and keeps what the game read and printed.
Played play(std::uint32_t seed, const std::string& keys) {
    testing::ScriptedGame game(keys);
    Played played;
    played.result = game.run(seed);
    // The keys the game actually read, not the ones supplied, are kept. `save_recording` refuses
    // keys left over after the game's end, as SaveRefusesKeysLeftOverAndUnwritablePaths shows.
    played.keys = game.keys_read_text();
    played.output = game.output;
    return played;
}

// Replays `recording` and appends every byte the replay writes to `output`, so a test can compare
// it with a played game's output. `output` is appended to, not cleared, so each comparison needs a
// fresh string.
ReplayReport replay_to(const Recording& recording, std::string& output) {
    ReplayHooks hooks;
    hooks.write = [&](const char* data, std::size_t size) { output.append(data, size); };
    return replay_recording(recording, hooks);
}

TEST(Recording, ReplaysEveryGameByteForByte) {
    // 4294967295 is the largest 32-bit seed; it must survive the header round trip, while
    // 4294967296 is refused by the reader (see "seed too large").
    for (std::uint32_t seed : {1u, 42u, 977u, 4294967295u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Keys with every odd byte a player can send, first of all.
        std::string keys = std::string("\0\xff\\ \n\x7f", 6) + random_keys(seed, 4000);
        const Played played = play(seed, keys);
        Recording recorded;
        std::string error;
        // `record_game` plays the game again from the seed and keys to fill in the turns, their
        // checks and the status. The format/parse round trip below must keep every one of those
        // fields.
        ASSERT_TRUE(record_game(seed, played.keys, recorded, error)) << error;
        Recording parsed;
        ASSERT_TRUE(parse_recording(format_recording(recorded), parsed, error)) << error;
        EXPECT_EQ(parsed.seed, seed);
        EXPECT_EQ(parsed.game_version, GAME_VERSION);
        EXPECT_EQ(parsed.keys, played.keys);
        EXPECT_TRUE(parsed.finished);
        EXPECT_EQ(parsed.status, played.result.status);
        ASSERT_EQ(parsed.turns.size(), recorded.turns.size());

        std::string output;
        // A replay in step reports `ended` with `out_of_sync_turn` 0. It plays as many turns as
        // were recorded and writes exactly what the original game printed.
        const ReplayReport report = replay_to(parsed, output);
        EXPECT_TRUE(report.ended) << report.difference;
        EXPECT_EQ(report.out_of_sync_turn, 0);
        EXPECT_EQ(report.game.status, played.result.status);
        EXPECT_EQ(static_cast<std::size_t>(report.turns), parsed.turns.size());
        EXPECT_EQ(output, played.output);
    }
}

TEST(Recording, SaveWritesWhatLoadReads) {
    // A fixed name in the temporary directory. `Existing::Replace` lets a file left by an earlier
    // run be overwritten rather than refused.
    const auto path = std::filesystem::temp_directory_path() / "delve_save_recording_test.rec";
    const Played played = play(5, random_keys(5, 3000));
    std::string error;
    ASSERT_TRUE(save_recording(path.string(), 5, played.keys, Existing::Replace, error)) << error;
    Recording loaded;
    ASSERT_EQ(load_recording(path.string(), loaded, error), LoadResult::Loaded) << error;
    // The file is removed as soon as it has been read; the checks below work on the loaded copy.
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.keys, played.keys);
    std::string output;
    EXPECT_TRUE(replay_to(loaded, output).ended);
    EXPECT_EQ(output, played.output);
}

TEST(Recording, SaveRefusesKeysLeftOverAndUnwritablePaths) {
    const Played played = play(5, random_keys(5, 3000));
    std::string error;
    // A path in a missing directory cannot be created; the error says "cannot create".
    EXPECT_FALSE(save_recording("/nonexistent-dir/x.rec", 5, played.keys, Existing::Keep, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // The game ends before it reads the two extra '6' keys. `save_recording` refuses such
    // leftovers with an error mentioning "keys given".
    EXPECT_FALSE(save_recording("unused.rec", 5, played.keys + "66", Existing::Keep, error));
    EXPECT_NE(error.find("keys given"), std::string::npos) << error;
}

TEST(Recording, KeysThatRunOutRecordTheEndOfInput) {
    Recording recorded;
    std::string error;
    // Four '5' keys give four turns here. When the keys run out, the recording still counts as
    // finished, with STATUS_INPUT_ENDED as its status.
    ASSERT_TRUE(record_game(3, "5555", recorded, error)) << error;
    EXPECT_EQ(recorded.turns.size(), 4u);
    EXPECT_TRUE(recorded.finished);
    EXPECT_EQ(recorded.status, STATUS_INPUT_ENDED);
}

// Every turn of a long game, changed by one key, is caught at that turn.
TEST(Recording, OneChangedKeyIsOutOfSyncAtItsTurn) {
    const Played played = play(11, random_keys(11, 3000));
    Recording recorded;
    std::string error;
    ASSERT_TRUE(record_game(11, played.keys, recorded, error)) << error;
    // At least 21 turns are required, so the loop below checks many turn positions, not a handful.
    ASSERT_GT(recorded.turns.size(), 20u);
    // Turns are numbered from 1 in reports, so turn n is `turns[n - 1]`.
    for (std::size_t turn = 1; turn <= recorded.turns.size(); ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        Recording edited = recorded;
        // The last key of a turn is the move that made it; any other key moves
        // elsewhere, or nowhere.
        char& key = edited.keys[recorded.turns[turn - 1].keys_end - 1];
        // Swapping between '5' and '6' always changes the key. For example, a turn closed by '5'
        // gets '6', and one closed by '3' gets '5'.
        key = key == '5' ? '6' : '5';
        std::string output;
        const ReplayReport report = replay_to(edited, output);
        // A replay that finds a difference stops there and does not report `ended`.
        EXPECT_FALSE(report.ended);
        EXPECT_EQ(report.out_of_sync_turn, static_cast<int>(turn));
    }
}

TEST(Recording, ChangedCheckOrEndingIsOutOfSync) {
    const Played played = play(12, random_keys(12, 3000));
    Recording recorded;
    std::string error;
    ASSERT_TRUE(record_game(12, played.keys, recorded, error)) << error;
    std::string output;

    Recording edited = recorded;
    // `turns[6]` is the seventh turn. Flipping the low bit of its check makes the state after that
    // turn disagree, reported as turn 7.
    edited.turns[6].check ^= 1;
    EXPECT_EQ(replay_to(edited, output).out_of_sync_turn, 7);

    edited = recorded;
    // A wrong exit status is found after every turn matched, so it is reported one past the last
    // turn. With 40 turns, that is turn 41.
    edited.status = recorded.status + 1;
    const ReplayReport ending = replay_to(edited, output);
    EXPECT_EQ(ending.out_of_sync_turn, static_cast<int>(recorded.turns.size()) + 1);
    EXPECT_NE(ending.difference.find("status"), std::string::npos);

    // A key too many after the end.
    edited = recorded;
    // A key left after the recorded end is also reported one past the last turn.
    edited.keys += '5';
    EXPECT_EQ(replay_to(edited, output).out_of_sync_turn,
              static_cast<int>(recorded.turns.size()) + 1);

    // A recorded turn split in two: its keys are over before the game's turn is.
    edited = recorded;
    // A new entry is inserted as the fourth turn, ending one key before the old fourth turn's keys
    // do, with a check of 0. Its keys run out mid-turn, so turn 4 is out of sync.
    edited.turns.insert(edited.turns.begin() + 3, RecordedTurn{edited.turns[3].keys_end - 1, 0});
    EXPECT_EQ(replay_to(edited, output).out_of_sync_turn, 4);
}

// Games before 1.2.0 read the whole key that closed an ending, and their
// recordings hold all of its bytes: they still replay, turn for turn, and
// where the first byte now gives another status, the replay says so.
TEST(Recording, EarlierGamesClosedAnEndingOnAWholeKey) {
    // `recorded_status` is the exit status written into the recording. `in_sync` tells whether the
    // replay must reach the recorded end or stop one past the last turn.
    struct Case {
        const char* name;
        const char* golden;  // a golden game, played to its ending
        std::uint32_t seed;
        const char* version;
        std::string closing;
        int recorded_status;
        bool in_sync;
    };
    // Only the first three cases stay in sync: an older game with exactly one whole closing key.
    // Escape alone, a key after the closing one, or a 1.2.0 game that reads only the first byte
    // and leaves the rest over must all be caught at the ending.
    const Case cases[] = {
        {"1.1.0 victory closed by Page Up", "victory", 123, "1.1.0", "\x1b[5~", 27, true},
        {"1.1.0 victory closed by Escape and x", "victory", 123, "1.1.0", "\x1bx", 27, true},
        {"1.0.0 death closed by F1", "starvation", 2, "1.0.0", "\x1bOP", 0, true},
        {"1.1.0 victory closed by Escape as input ended", "victory", 123, "1.1.0", "\x1b", 0,
         false},
        {"1.1.0 victory with a key after the closing one", "victory", 123, "1.1.0", "\x1b[5~5", 27,
         false},
        {"1.2.0 victory with Page Up's bytes after its first", "victory", 123, "1.2.0", "\x1b[5~",
         27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The golden game up to its ending, then the closing key.
        const std::string keys = testing::golden_file(std::string(c.golden) + ".keys");
        Recording recording;
        std::string error;
        // Finds the shortest prefix of the golden keys with which the game reaches a real ending
        // rather than running out of input. The loop stops as soon as `record_game` has filled in
        // turns, so the recording ends exactly at the ending.
        for (std::size_t n = 1; n <= keys.size() && recording.turns.empty(); ++n) {
            const Played played = play(c.seed, keys.substr(0, n));
            if (played.result.end.ending == Ending::InputEnded) continue;
            ASSERT_TRUE(record_game(c.seed, played.keys, recording, error)) << error;
        }
        ASSERT_FALSE(recording.turns.empty());
        // The closing bytes, version and status are set after recording, so the replay judges the
        // ending as a game of that version would have recorded it.
        recording.keys += c.closing;
        recording.game_version = c.version;
        recording.status = c.recorded_status;

        std::string output;
        const ReplayReport report = replay_to(recording, output);
        EXPECT_EQ(report.ended, c.in_sync) << report.difference;
        EXPECT_EQ(report.out_of_sync_turn == 0, c.in_sync);
        if (!c.in_sync) {
            // A disagreement at the ending is reported one past the last recorded turn.
            EXPECT_EQ(report.out_of_sync_turn, static_cast<int>(recording.turns.size()) + 1);
        }
    }
}

TEST(Recording, AnInterruptedRecordingReplaysUpToItsLastKey) {
    const Played played = play(13, random_keys(13, 3000));
    Recording recorded;
    std::string error;
    ASSERT_TRUE(record_game(13, played.keys, recorded, error)) << error;
    // What play --record leaves when the process is killed during turn 9.
    const std::string text = format_recording(recorded);
    std::size_t cut = text.find("\n9 ");
    ASSERT_NE(cut, std::string::npos);
    cut = text.find(' ', cut + 3);
    Recording interrupted;
    // The reader keeps turn 9's keys but not the turn itself, as "keys cut short" shows: 8 turns,
    // not finished.
    ASSERT_TRUE(parse_recording(text.substr(0, cut), interrupted, error)) << error;
    EXPECT_FALSE(interrupted.finished);
    EXPECT_EQ(interrupted.turns.size(), 8u);
    std::string output;
    const ReplayReport report = replay_to(interrupted, output);
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.game.end.ending, Ending::InputEnded);
    EXPECT_EQ(report.game.status, STATUS_INPUT_ENDED);
    // The replay runs on through turn 9's keys until input ends, exactly like a fresh game given
    // the same keys.
    EXPECT_EQ(output, play(13, interrupted.keys).output);
}

// The words of a replay that did not play its recording to the recorded end,
// which the lab and the page both show.
TEST(Recording, AReplaySaysWhereItLeftItsRecording) {
    const Played played = play(15, random_keys(15, 3000));
    Recording whole;
    std::string error;
    ASSERT_TRUE(record_game(15, played.keys, whole, error)) << error;
    Recording changed = whole;
    // `turns[4]` is turn 5, as the expected words say. `older` differs from `changed` only in its
    // version, which the message then names beside this game's own.
    changed.turns[4].check ^= 1;
    Recording older = changed;
    older.game_version = "0.9.0";
    Recording cut = whole;
    // Keeps the keys up to the end of turn 8 and eight turns, so the message places the stop at
    // turn 9.
    cut.keys.resize(cut.turns[7].keys_end);
    cut.turns.resize(8);
    cut.finished = false;
    // The cases hold references to the recordings above, which outlive the loop.
    const struct {
        const char* name;
        const Recording& recording;
        std::string words;
    } cases[] = {
        {"in step to the end", whole, ""},
        {"a turn played otherwise", changed,
         "out of sync at turn 5: the state after the turn differs from the recorded one"},
        {"by another game", older,
         "out of sync at turn 5: the state after the turn differs from the recorded one "
         "(recorded with game 0.9.0, this is game " +
             std::string(GAME_VERSION) + ")"},
        {"cut short", cut,
         "the recording stops at turn 9, before the game's end (the game was interrupted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        // `replay_message` turns a report into the shown words; a replay in step to the end gives
        // an empty string.
        EXPECT_EQ(replay_message(c.recording, replay_to(c.recording, output)), c.words);
    }
}

TEST(Recording, HooksStopAReplayAfterAChosenTurn) {
    Recording recorded;
    std::string error;
    ASSERT_TRUE(record_game(14, "5555555", recorded, error)) << error;
    std::string output;
    ReplayHooks hooks;
    hooks.write = [&](const char* data, std::size_t size) { output.append(data, size); };
    // `before_key` gets the number of turns played so far. Returning false at 3 stops the replay
    // before a fourth key, so it neither ends nor goes out of sync.
    hooks.before_key = [](int turns) { return turns != 3; };
    const ReplayReport report = replay_recording(recorded, hooks);
    EXPECT_FALSE(report.ended);
    EXPECT_EQ(report.out_of_sync_turn, 0);
    EXPECT_EQ(report.turns, 3);
    // Four screens: the first, and one after each of the three turns.
    std::size_t status_lines = 0;
    // Each "F L" marks one screen's status line; `at + 1` moves past the match so none is counted
    // twice.
    for (std::size_t at = output.find("F L"); at != std::string::npos;
         at = output.find("F L", at + 1)) {
        ++status_lines;
    }
    EXPECT_EQ(status_lines, 4u);
}

// --- the reader against damaged and hostile files --------------------------

struct BadFile {
    const char* name;
    std::string text;
    const char* message;  // a part of the error
};

// A valid header: format 1, game 1.0.0, seed 7. Cases about turn and end lines append to it, so
// their fault lies after the header.
const std::string HEADER = "delve-recording 1 game 1.0.0 seed 7\n";

// Each case pairs damaged text with a fragment of the error it must produce. Only the fragment is
// matched, so the rest of the wording can change. The last case is RECORDING_SIZE_LIMIT bytes
// after the header, so the whole text exceeds the limit by the header's length.
std::vector<BadFile> bad_files() {
    return {
        {"empty", "", "empty"},
        {"not a recording", "hello world\n", "not a delve recording"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0",
                     9),
         "not a delve recording"},
        {"cut in the magic", "delve-rec", "cut short"},
        {"cut in the header", "delve-recording 1 game 1.0.0 se", "cut short"},
        {"header without line end", "delve-recording 1 game 1.0.0 seed 7", "cut short"},
        {"newer format", "delve-recording 2 whatever comes next\n1 6 00000000\n",
         "newer than this delve-lab reads"},
        {"huge format", "delve-recording 99999999999999999999999 game 1 seed 1\n",
         "format version"},
        {"format zero", "delve-recording 0 game 1.0.0 seed 7\n", "format version"},
        {"signed format", "delve-recording +1 game 1.0.0 seed 7\n", "format version"},
        {"no game", "delve-recording 1 seed 7\n", "'game'"},
        {"bad game version", "delve-recording 1 game 1.0;rm seed 7\n", "game version"},
        {"long game version", "delve-recording 1 game " + std::string(40, '1') + " seed 7\n",
         "game version"},
        {"no seed", "delve-recording 1 game 1.0.0\n", "'seed'"},
        {"seed too large", "delve-recording 1 game 1.0.0 seed 4294967296\n", "seed"},
        {"negative seed", "delve-recording 1 game 1.0.0 seed -1\n", "seed"},
        {"text after the seed", "delve-recording 1 game 1.0.0 seed 7 x\n", "after the seed"},
        {"space after the seed", "delve-recording 1 game 1.0.0 seed 7 \n", "after the seed"},
        {"turn out of order", HEADER + "2 6 00000000\n", "expected turn 1"},
        {"turn repeated", HEADER + "1 6 00000000\n1 6 00000000\n", "expected turn 2"},
        {"turn number huge", HEADER + "100000000000000000000000 6 00000000\n", "expected turn 1"},
        {"turn without keys", HEADER + "1  00000000\n", "no keys"},
        {"cut after the turn number", HEADER + "1 ", "no keys"},
        {"check cut short", HEADER + "1 6 3fa0c", "cut short"},
        {"check too long", HEADER + "1 6 3fa0c1d2e\n", "8 hexadecimal digits"},
        {"check not hex", HEADER + "1 6 3fa0c1dg\n", "8 hexadecimal digits"},
        {"space after the check", HEADER + "1 6 3fa0c1d2 \n", "after the check value"},
        {"text after the check", HEADER + "1 6 3fa0c1d2 9\n", "after the check value"},
        {"raw control byte", HEADER + "1 6\x01 00000000\n", "\\x01"},
        {"raw high byte", HEADER + "1 6\xc3\xa9 00000000\n", "\\xc3"},
        {"tab", HEADER + "1 \t6 00000000\n", "\\x09"},
        {"escape cut short", HEADER + "1 6\\x4", "'\\'"},
        {"unknown escape", HEADER + "1 6\\q 00000000\n", "'\\'"},
        {"escape not hex", HEADER + "1 \\xzz 00000000\n", "'\\'"},
        {"keys after keys without check", HEADER + "1 66\n2 6 00000000\n", "no check value"},
        {"empty line", HEADER + "1 6 00000000\n\n2 6 00000000\n", "empty"},
        {"end without status", HEADER + "1 6 00000000\nend\n", "exit status"},
        {"end status too large", HEADER + "end 256\n", "exit status"},
        {"end status negative", HEADER + "end -1\n", "exit status"},
        {"lines after the end", HEADER + "end 0\n1 6 00000000\n", "follow the 'end'"},
        {"two ends", HEADER + "end 0\nend 0\n", "follow the 'end'"},
        {"too large", HEADER + std::string(RECORDING_SIZE_LIMIT, '1'), "too large"},
    };
}

TEST(RecordingReader, RefusesEveryDamagedFileWithAClearMessage) {
    for (const BadFile& bad : bad_files()) {
        SCOPED_TRACE(bad.name);
        Recording recording;
        std::string error;
        EXPECT_FALSE(parse_recording(bad.text, recording, error));
        EXPECT_NE(error.find(bad.message), std::string::npos) << "error: " << error;
    }
}

TEST(RecordingReader, NamesTheLineOfAFault) {
    Recording recording;
    std::string error;
    EXPECT_FALSE(parse_recording(HEADER + "1 6 00000000\n2 6 0000000x\n", recording, error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
}

TEST(RecordingReader, TakesWhatEditorsAndInterruptionsLeave) {
    struct Good {
        const char* name;
        std::string text;
        std::string keys;
        std::size_t turns;
        bool finished;
    };
    // Text that is accepted as it stands. CRLF line ends and a missing last newline are tolerated,
    // and upper-case hex counts as hex. Cut keys are kept without their turn. Escapes decode to a
    // backslash, 0x00, 0xFF and a space. A newer game version is accepted, while a newer format is
    // refused.
    const std::vector<Good> goods = {
        {"header only", HEADER, "", 0, false},
        {"windows line ends", "delve-recording 1 game 1.0.0 seed 7\r\n1 6 00000000\r\nend 0\r\n",
         "6", 1, true},
        {"no last line end", HEADER + "1 6 00000000", "6", 1, false},
        {"upper-case check", HEADER + "1 6 ABCDEF01\n", "6", 1, false},
        {"keys cut short", HEADER + "1 6 00000000\n2 x6", "6x6", 1, false},
        {"escapes", HEADER + "1 \\\\\\x00\\xFF\\x20 00000000\nend 0\n", std::string("\\\0\xff ", 4),
         1, true},
        {"a game ended before its first turn", HEADER + "end 1\n", "", 0, true},
        {"a newer game", "delve-recording 1 game 2.5.0-rc1 seed 0\n", "", 0, false},
    };
    for (const Good& good : goods) {
        SCOPED_TRACE(good.name);
        Recording recording;
        std::string error;
        ASSERT_TRUE(parse_recording(good.text, recording, error)) << error;
        EXPECT_EQ(recording.keys, good.keys);
        EXPECT_EQ(recording.turns.size(), good.turns);
        EXPECT_EQ(recording.finished, good.finished);
    }
}

TEST(RecordingReader, LoadSaysWhyAFileCannotBeRead) {
    Recording recording;
    std::string error;
    EXPECT_EQ(load_recording("/nonexistent-dir/x.rec", recording, error), LoadResult::FileFailed);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // "/" is a directory: the error says "cannot read" rather than "cannot open", and it is still
    // a file failure, not a damaged recording.
    EXPECT_EQ(load_recording("/", recording, error), LoadResult::FileFailed);
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(RecordingReader, LoadTellsADamagedFileFromAnUnreadableOne) {
    const auto path = std::filesystem::temp_directory_path() / "delve_load_damaged_test.rec";
    // The temporary stream is flushed and closed at the end of this statement, before the load
    // reads the file.
    std::ofstream(path, std::ios::binary) << "delve-recording 1 game 1.0.0 seed 1\n1 6 zz\n";
    Recording recording;
    std::string error;
    EXPECT_EQ(load_recording(path.string(), recording, error), LoadResult::NotARecording);
    std::filesystem::remove(path);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace delve::lab
