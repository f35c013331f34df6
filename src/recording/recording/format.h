// Recordings as text: a game's seed and every key it read, with a check value per
// turn, so that a replay notices the very turn where a game stops playing out
// as it did when it was recorded.
//
// The file is text. The first line names the format and its version, the
// game's version and the seed:
//
//     delve-recording 1 game 1.2.0 seed 123
//
// Then one line per resolved turn: the turn number, the keys the game read
// for it, and the check value of the state after it (eight hex digits):
//
//     1 5 8fc03ed3
//     2 x2 a3b93675          ('x' was ignored)
//
// The keys the game read after its last resolved turn (the fatal move and the
// key that closes "you died", the key that closes the victory, or keys that
// made no turn before input ended) come on a line of their own without a
// check value, and a finished game ends with its exit status:
//
//     3 \x1b\\6             (Escape, '\' and a '6' into rock)
//     end 1
//
// Keys are written as themselves when they are printable ASCII other than
// '\' (so "66" is two presses of '6'); '\' is "\\" and every other byte,
// space included, is "\xHH". A recording cut short by a signal or a closed
// terminal simply stops after its last key; it replays up to there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace delve {

constexpr const char RECORDING_MAGIC[] = "delve-recording";
constexpr int RECORDING_FORMAT = 1;                      // the version this code writes and reads
constexpr std::size_t RECORDING_SIZE_LIMIT = 64u << 20;  // far beyond any real game
constexpr std::size_t GAME_VERSION_LIMIT = 32;           // characters in the game's version

// One resolved turn of a recording.
struct RecordedTurn {
    std::size_t keys_end = 0;  // the turn's keys end here in Recording::keys
    std::uint32_t check = 0;   // turn_check of the state after the turn
};

struct Recording {
    int format = RECORDING_FORMAT;
    std::string game_version;  // the version of the game that played it
    std::uint32_t seed = 0;
    std::string keys;                 // every key the game read, in order
    std::vector<RecordedTurn> turns;  // turn T (from 1) is turns[T - 1]
    bool finished = false;            // the game's end is recorded
    int status = 0;                   // its exit status, when finished
};

// Writes a recording as text, and reads one back. The reader takes every
// byte as outside input: on anything but a well-formed recording it returns
// false and says what is wrong, and where, in `error`.
std::string format_recording(const Recording& recording);
bool parse_recording(std::string_view text, Recording& recording, std::string& error);

// What became of reading a recording from a file.
enum class LoadResult : std::uint8_t {
    Loaded,
    FileFailed,     // the file could not be opened or read
    NotARecording,  // what it holds is no recording this code reads
};

// Reads a recording from a file ("-" is standard input); on failure `error`
// says what is wrong.
LoadResult load_recording(const std::string& path, Recording& recording, std::string& error);

// The first line of a recording, line end included.
std::string recording_header(std::uint32_t seed, std::string_view game);

// Builds a recording piece by piece while a game is played, for writing to a
// file as the game goes: each call returns the text to append.
class RecordingWriter {
  public:
    std::string start(std::uint32_t seed);
    std::string key(int key);
    std::string turn(std::uint32_t check);
    std::string end(int status);

  private:
    int turns_ = 0;           // turns written so far
    bool line_open_ = false;  // a turn's line has keys and no line end yet
};

// Appends a key as the keys of a turn line write it.
void append_key(std::string& out, unsigned char key);

}  // namespace delve
