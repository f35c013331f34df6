/*
 * Writes and reads a recording's text: a header with the format version, the game's version and
 * the seed; one line per turn with its number, its keys escaped into printable bytes and an
 * eight-digit hexadecimal check value; perhaps a last line of keys without a check; and perhaps an
 * 'end' line with the exit status. RecordingWriter emits this piece by piece during a game: start
 * first, then key for each byte read, turn after each turn, and end last. format_recording runs
 * the same writer over a whole Recording, and parse_recording reads the text back, naming the
 * first line out of place. load_recording reads a file or standard input into memory for
 * parse_recording.
 */
#include "recording/format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/version.h"

namespace delve {

namespace {

// A check value is exactly this many hex digits, as append_hex32 writes and parse_check demands.
constexpr std::size_t CHECK_DIGITS = 8;
constexpr std::size_t TURN_DIGITS_LIMIT = 10;  // turn numbers stay far below 10^10
constexpr int STATUS_LIMIT = 255;              // exit statuses are 0 to 255

// --- writing -------------------------------------------------------------

const char HEX_DIGITS[] = "0123456789abcdef";

// Most significant nibble first, always eight digits: 42 becomes 0000002a.
void append_hex32(std::string& out, std::uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) out += HEX_DIGITS[(value >> shift) & 0xFu];
}

// --- reading -------------------------------------------------------------

int hex_value(char c) {
    // Either case is accepted on reading, though writing only produces lower case; -1 marks a
    // non-digit, which callers test with >= 0.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Parses a whole decimal number without sign from 0 to `limit`.
bool parse_decimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    // Longer text is refused outright; leading zeros are accepted, so '007' reads as 7.
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!is_digit(c)) return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Refuses the digit when n * 10 + digit would pass limit, tested without overflowing: with
        // limit 255, '256' fails at its last digit since 25 > (255 - 6) / 10 = 24, while '255'
        // passes as 25 is not above 25. Every caller's limit is at least 9, so limit - digit never
        // wraps.
        if (n > (limit - digit) / 10) return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

// Shows a piece of hostile text in a message: printable ASCII as it is,
// everything else as \xHH, and at most a few dozen characters of it.
std::string quote(std::string_view text) {
    constexpr std::size_t SHOWN = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < SHOWN; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The quote sign itself is escaped so the surrounding quotes always mark the text's ends:
        // 'a', a tab, 'b' shows as 'a\x09b'.
        if (c >= 0x20 && c < 0x7F && c != '\'') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += HEX_DIGITS[c >> 4];
            out += HEX_DIGITS[c & 0xFu];
        }
    }
    // Only the first 40 bytes are shown; the ellipsis marks that more were cut.
    if (text.size() > SHOWN) out += "...";
    out += "'";
    return out;
}

// Splits off the next space-separated word of `rest`.
std::string_view next_word(std::string_view& rest) {
    // Splits on single spaces, so two spaces in a row yield an empty word and a trailing space
    // leaves rest empty: '12 ab' gives '12' with rest 'ab'.
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return word;
}

// Lets each check set the message and return false in one statement.
bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

std::string at_line(std::size_t line) {
    return "line " + std::to_string(line) + ": ";
}

bool parse_header(std::string_view line, Recording& recording, std::string& error) {
    std::string_view rest = line;
    // Words are taken in order and each compared at once, so the first wrong word is the one
    // reported.
    if (next_word(rest) != RECORDING_MAGIC) {
        return fail(
            error,
            std::string("this is not a delve recording: its first line does not start with '") +
                RECORDING_MAGIC + "'");
    }
    // The version comes first, so that a newer format is told apart from a
    // damaged one even if the rest of its header looks different.
    const std::string_view version = next_word(rest);
    std::uint64_t format = 0;
    // Version 0 is refused as well as non-numbers; a number above RECORDING_FORMAT is a
    // well-formed but newer file, reported apart from damage.
    if (!parse_decimal(version, 1000000000, format) || format == 0) {
        return fail(error, "line 1: the format version " + quote(version) +
                               " is not a whole number from 1 up");
    }
    if (format > static_cast<std::uint64_t>(RECORDING_FORMAT)) {
        return fail(error, "the recording is in format version " + std::to_string(format) +
                               ", newer than this delve-lab reads (up to version " +
                               std::to_string(RECORDING_FORMAT) +
                               "): replay it with a newer delve-lab");
    }
    recording.format = static_cast<int>(format);
    if (next_word(rest) != "game") {
        return fail(error,
                    "line 1: 'game' and the game's version should follow the format version");
    }
    const std::string_view game = next_word(rest);
    // Only letters, digits and . - + _ up to GAME_VERSION_LIMIT characters, so no space or control
    // byte gets into the version.
    bool game_ok = !game.empty() && game.size() <= GAME_VERSION_LIMIT;
    for (const char c : game) {
        game_ok = game_ok && (is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              c == '.' || c == '-' || c == '+' || c == '_');
    }
    if (!game_ok)
        return fail(error, "line 1: the game version " + quote(game) + " is not a version");
    recording.game_version = std::string(game);
    if (next_word(rest) != "seed") {
        return fail(error, "line 1: 'seed' and the seed should follow the game's version");
    }
    const std::string_view seed = next_word(rest);
    std::uint64_t seed_value = 0;
    if (!parse_decimal(seed, 0xFFFFFFFFu, seed_value)) {
        return fail(error, "line 1: the seed " + quote(seed) +
                               " is not a whole number from 0 to 4294967295");
    }
    recording.seed = static_cast<std::uint32_t>(seed_value);
    // next_word leaves rest empty after a trailing space, so the line's last byte is checked too:
    // a header ending in a space is refused.
    if (!rest.empty() || line.back() == ' ') {
        return fail(error, "line 1: unexpected text after the seed: " + quote(rest));
    }
    return true;
}

// Decodes the keys of a turn line onto `keys`.
bool parse_keys(std::string_view field, std::size_t line, std::string& keys, std::string& error) {
    // Decodes what append_key writes, plus forms it never writes: '\x41' decodes to 'A' and hex
    // digits may be upper case, so 'a\x0d\\' yields 'a', byte 13 and a backslash.
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c == '\\') {
            if (i + 1 < field.size() && field[i + 1] == '\\') {
                keys += '\\';
                ++i;
                continue;
            }
            // All four characters must be present, so a field ending in '\x4' fails here rather
            // than reading past it.
            if (i + 3 < field.size() && field[i + 1] == 'x' && hex_value(field[i + 2]) >= 0 &&
                hex_value(field[i + 3]) >= 0) {
                keys += static_cast<char>(hex_value(field[i + 2]) * 16 + hex_value(field[i + 3]));
                i += 3;
                continue;
            }
            return fail(error, at_line(line) + "a '\\' in the keys must start \\\\ or \\xHH: " +
                                   quote(field.substr(i, 4)));
        }
        // A space cannot get here, since next_word split the line on spaces; controls and bytes
        // from 0x7F up must come escaped.
        if (c <= 0x20 || c >= 0x7F) {
            std::string shown = "\\x";
            shown += HEX_DIGITS[c >> 4];
            shown += HEX_DIGITS[c & 0xFu];
            return fail(error, at_line(line) + "the byte " + shown +
                                   " cannot stand in the keys as it is; write it as " + shown);
        }
        keys += static_cast<char>(c);
    }
    return true;
}

bool parse_check(std::string_view field, std::size_t line, std::uint32_t& check,
                 std::string& error) {
    // Exactly 8 digits; once any character fails, ok stays false and value stops growing, so
    // '0000002a' gives 42 and '2a' is refused.
    bool ok = field.size() == CHECK_DIGITS;
    std::uint32_t value = 0;
    for (const char c : field) {
        const int digit = hex_value(c);
        ok = ok && digit >= 0;
        if (ok) value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (!ok) {
        return fail(error,
                    at_line(line) + "the check value " + quote(field) +
                        " is not 8 hexadecimal digits (the file may be cut short or damaged)");
    }
    check = value;
    return true;
}

}  // namespace

// The inverse of parse_keys: printable bytes other than space and backslash stand as they are, a
// backslash doubles, and any other byte, space included since it separates fields, becomes
// lower-case \xHH, so 13 is written \x0d.
void append_key(std::string& out, unsigned char key) {
    if (key > 0x20 && key < 0x7F && key != '\\') {
        out += static_cast<char>(key);
    } else if (key == '\\') {
        out += "\\\\";
    } else {
        out += "\\x";
        out += HEX_DIGITS[key >> 4];
        out += HEX_DIGITS[key & 0xFu];
    }
}

std::string recording_header(std::uint32_t seed, std::string_view game) {
    return std::string(RECORDING_MAGIC) + " " + std::to_string(RECORDING_FORMAT) + " game " +
           std::string(game) + " seed " + std::to_string(seed) + "\n";
}

// Resets the turn count and open-line flag so one writer can record game after game; the returned
// header must come first in the output.
std::string RecordingWriter::start(std::uint32_t seed) {
    turns_ = 0;
    line_open_ = false;
    return recording_header(seed, GAME_VERSION);
}

std::string RecordingWriter::key(int key) {
    if (key < 0 || key > 255) return {};  // KEY_END: nothing was read
    std::string out;
    // turns_ counts finished turns; the first key of a turn opens its line with the next number,
    // so after two turns the keys 'h' then 'j' give '3 h' then 'j'.
    if (!line_open_) {
        out = std::to_string(turns_ + 1) + " ";
        line_open_ = true;
    }
    append_key(out, static_cast<unsigned char>(key));
    return out;
}

std::string RecordingWriter::turn(std::uint32_t check) {
    // A turn always reads at least one key, so its line is open here.
    std::string out = line_open_ ? " " : std::to_string(turns_ + 1) + "  ";
    // Together with the space before it and the newline after, the first turn's line reads '1 hj
    // 0000002a'.
    append_hex32(out, check);
    out += '\n';
    ++turns_;
    line_open_ = false;
    return out;
}

std::string RecordingWriter::end(int status) {
    // A line of keys still open after the last finished turn is closed so 'end' starts its own
    // line; the parser keeps those keys as a tail without a check.
    std::string out = line_open_ ? "\n" : "";
    line_open_ = false;
    out += "end " + std::to_string(status) + "\n";
    return out;
}

std::string format_recording(const Recording& recording) {
    RecordingWriter writer;
    // Called only to reset the writer; its header, naming this build's version, gives way to one
    // naming the recording's version, or this build's when that is empty.
    writer.start(recording.seed);
    std::string out = recording_header(
        recording.seed, recording.game_version.empty() ? GAME_VERSION : recording.game_version);
    std::size_t at = 0;
    for (const RecordedTurn& turn : recording.turns) {
        // Each turn's keys run from the previous turn's keys_end to its own; the bound on
        // keys.size() keeps a keys_end past the end from reading beyond the keys.
        for (; at < turn.keys_end && at < recording.keys.size(); ++at) {
            out += writer.key(static_cast<unsigned char>(recording.keys[at]));
        }
        out += writer.turn(turn.check);
    }
    // Keys past the last turn's keys_end become the tail line with no check value, as
    // parse_recording reads it.
    for (; at < recording.keys.size(); ++at) {
        out += writer.key(static_cast<unsigned char>(recording.keys[at]));
    }
    if (recording.finished) out += writer.end(recording.status);
    return out;
}

bool parse_recording(std::string_view text, Recording& recording, std::string& error) {
    // Starts from an empty Recording; on failure, fields read before the bad line stay filled.
    recording = Recording{};
    // Checked before any parsing; load_recording stops reading just past the cap and leaves this
    // message to come from here.
    if (text.size() > RECORDING_SIZE_LIMIT) {
        return fail(error, "the file is too large to be a recording (over " +
                               std::to_string(RECORDING_SIZE_LIMIT >> 20) + " MiB)");
    }
    if (text.empty()) return fail(error, "the file is empty: it is not a delve recording");
    std::size_t line_number = 0;
    bool tail_seen = false;  // a line of keys without a check value: nothing but the end may follow
    while (!text.empty()) {
        ++line_number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline is still parsed, except a first line that looks like a
        // recording's header.
        const bool complete = newline != std::string_view::npos;
        text = complete ? text.substr(newline + 1) : std::string_view{};
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // saved with CRLF

        if (line_number == 1) {
            // A first line without its line end is a recording cut short, if
            // it is one at all.
            const std::string_view magic = RECORDING_MAGIC;
            // The unfinished line counts as a header when it is a prefix of the magic, or the
            // whole magic and then a space, so a file cut inside its header is told apart from a
            // file of another kind.
            const bool looks_like_one =
                line.size() <= magic.size()
                    ? magic.substr(0, line.size()) == line
                    : line.substr(0, magic.size() + 1) == std::string(magic) + " ";
            if (!complete && looks_like_one) {
                return fail(error, "the file is cut short inside its first line");
            }
            if (!parse_header(line, recording, error)) return false;
            continue;
        }
        // The 'end' line closes the recording: any further line, even an empty one, is refused.
        if (recording.finished) {
            return fail(error, at_line(line_number) + "nothing may follow the 'end' line, but " +
                                   quote(line) + " does");
        }
        if (line.empty()) return fail(error, at_line(line_number) + "the line is empty");
        std::string_view rest = line;
        const std::string_view first = next_word(rest);
        if (first == "end") {
            std::uint64_t status = 0;
            // rest is the whole remainder of the line, so 'end' alone, 'end 0 x' and 'end 256' all
            // fail.
            if (!parse_decimal(rest, STATUS_LIMIT, status)) {
                return fail(error, at_line(line_number) + "the exit status " + quote(rest) +
                                       " is not a whole number from 0 to 255");
            }
            recording.finished = true;
            recording.status = static_cast<int>(status);
            continue;
        }
        // Reached only for a turn line after a tail line, so the fault is reported at the tail,
        // one line before.
        if (tail_seen) {
            return fail(error, at_line(line_number - 1) +
                                   "a turn's keys have no check value, yet more turns follow");
        }
        const std::size_t expected = recording.turns.size() + 1;
        std::uint64_t turn = 0;
        // Turn numbers must run 1, 2, 3 without gaps, and a tail line carries the number of the
        // turn it would become; more than 10 digits is refused before parsing.
        if (first.size() > TURN_DIGITS_LIMIT || !parse_decimal(first, UINT64_MAX, turn) ||
            turn != expected) {
            return fail(error, at_line(line_number) + "expected turn " + std::to_string(expected) +
                                   " or 'end', found " + quote(first));
        }
        const std::string_view keys = next_word(rest);
        if (keys.empty()) {
            return fail(error, at_line(line_number) + "turn " + std::to_string(expected) +
                                   " has no keys (the file may be cut short)");
        }
        // Keys of every line, tail included, go onto one shared string; turns mark their ends in
        // it with keys_end.
        if (!parse_keys(keys, line_number, recording.keys, error)) return false;
        // A line ending right after its keys is the tail; a trailing space instead leads to an
        // empty check field, which parse_check refuses.
        if (rest.empty() && line.back() != ' ') {
            tail_seen = true;  // the keys after the last resolved turn
            continue;
        }
        RecordedTurn recorded;
        // One past this turn's last key: turn k's keys run from turn k-1's keys_end, or 0, up to
        // here.
        recorded.keys_end = recording.keys.size();
        if (!parse_check(next_word(rest), line_number, recorded.check, error)) return false;
        if (!rest.empty() || line.back() == ' ') {
            return fail(error, at_line(line_number) +
                                   "unexpected text after the check value: " + quote(rest));
        }
        recording.turns.push_back(recorded);
    }
    return true;
}

LoadResult load_recording(const std::string& path, Recording& recording, std::string& error) {
    // '-' reads standard input, which is left open afterwards.
    const bool from_stdin = path == "-";
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open it: " + std::string(std::strerror(errno));
        return LoadResult::FileFailed;
    }
    std::string text;
    char block[1 << 16];
    std::size_t got = 0;
    bool too_large = false;
    // Reads 64 KiB at a time and stops once the text passes RECORDING_SIZE_LIMIT, so an oversized
    // input is never read to its end; parse_recording then refuses it for size.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        text.append(block, got);
        if (text.size() > RECORDING_SIZE_LIMIT) {
            too_large = true;
            break;
        }
    }
    const bool read_failed = std::ferror(file) != 0;
    // Taken before fclose, which could change errno.
    const int read_errno = errno;
    if (!from_stdin) std::fclose(file);
    // When the cap was passed, the size message from parse_recording takes the place of a read
    // error.
    if (read_failed && !too_large) {
        error = "cannot read it: " + std::string(std::strerror(read_errno));
        return LoadResult::FileFailed;
    }
    // Open and read errors give FileFailed; text that fails to parse, oversized text included,
    // gives NotARecording.
    return parse_recording(text, recording, error) ? LoadResult::Loaded : LoadResult::NotARecording;
}

}  // namespace delve
