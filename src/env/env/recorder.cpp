/*
 * Rebuilds a game's recording by playing its seed and keys again, and writes chosen finished games
 * as files. record_of serves both recording_of and GameRecorder::finished. The recorder keeps a
 * count of finished games across calls and names each file from that count, the game's seed and a
 * tag drawn once when the recorder is made.
 */
#include "env/recorder.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "env/messages.h"
#include "recording/format.h"
#include "recording/recording_file.h"
#include "recording/replay.h"

namespace delve::env {

namespace {

// Six letters or digits from the system's source of entropy.
std::string random_tag() {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device entropy;
    // Two draws are joined into one value; six base-36 digits take only about 31 bits of it.
    std::uint64_t x = (std::uint64_t{entropy()} << 32) | entropy();
    std::string tag;
    for (int k = 0; k < 6; ++k) {
        // Lowest digit first: x = 37 gives '1', then '1', then four '0's, so "110000".
        tag += DIGITS[x % 36];
        x /= 36;
    }
    return tag;
}

std::string padded(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // 42 becomes "000042"; a count of seven digits or more is kept whole.
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

}  // namespace

namespace {

Recording record_of(const Batch& batch, std::size_t i) {
    Recording recording;
    std::string error;
    if (!record_game(batch.seed[i], batch.keys[i], recording, error)) {
        throw std::logic_error(error);  // the keys are the game's own: never
    }
    // Only a terminated game keeps the ending found by the replay. A running or truncated game is
    // stored as unfinished, with status 0.
    if (batch.terminated[i] == 0) {
        // The game goes on, or was cut short: no ending to record.
        recording.finished = false;
        recording.status = 0;
    }
    return recording;
}

}  // namespace

std::string recording_of(const Batch& batch, std::size_t i) {
    return format_recording(record_of(batch, i));
}

GameRecorder::GameRecorder(std::size_t every, std::string dir, std::uint64_t finished)
    : every_(every), dir_(std::move(dir)), finished_(finished), tag_(random_tag()) {
    // Checked before any directory is made, so a bad `every` leaves the file system as it was.
    if (every_ < 1 || every_ > static_cast<std::size_t>(RECORD_EVERY_RULE.high)) {
        throw std::invalid_argument(number_rule_message(RECORD_EVERY_RULE, std::to_string(every_)));
    }
    std::error_code made;
    // The creation error is kept, not thrown. The directory test below decides, and the message
    // names the creation error first, then the test's error, then not_a_directory.
    std::filesystem::create_directories(dir_, made);
    std::error_code found;
    if (!std::filesystem::is_directory(dir_, found)) {
        throw RecordingError("cannot make the directory '" + dir_ + "': " +
                             (made    ? made
                              : found ? found
                                      : std::make_error_code(std::errc::not_a_directory))
                                 .message());
    }
}

void GameRecorder::finished(const Batch& batch, std::size_t i) {
    // The count goes up before the test and before the write, so a failed write still counts. With
    // every_ = 3, games 3, 6 and 9 are written.
    ++finished_;
    if (finished_ % every_ != 0) return;
    const std::string path =
        (std::filesystem::path(dir_) / ("game-" + padded(finished_) + "-seed-" +
                                        std::to_string(batch.seed[i]) + "-" + tag_ + ".rec"))
            .string();
    std::string error;
    if (!write_recording(path, record_of(batch, i), Existing::Keep, error)) {
        throw RecordingError(error);
    }
}

}  // namespace delve::env
