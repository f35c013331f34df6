// libFuzzer harness: arbitrary bytes as keys through whole games, endings
// included, checking the game's invariants after every turn and the shape
// of everything it prints.
//
// Input: the first four bytes (little-endian) seed the dice, the rest are the
// keys, read one by one until they run out. The game ends as it does on a
// console (death, victory, or the end of input), but its `end` unwinds back
// here with an exception instead of ending the process, so one process plays
// many games. Any broken invariant aborts with a message, which libFuzzer
// reports as a crash with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/driver.h"
#include "game/game_state.h"
#include "game/io.h"
#include "game/runner.h"

namespace {

using delve::GameIo;
using delve::GameState;

[[noreturn]] void fail(const char* what, long detail = 0) {
    std::fprintf(stderr, "invariant broken: %s (%ld)\n", what, detail);
    std::abort();
}

bool is_screen_glyph(char c);

// Checks the printed output line by line: screens of 22 rows of exactly 78
// map glyphs and a status line, with only the game's own messages between.
class OutputChecker {
  public:
    void feed(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {  // FNV-1a over everything printed
            digest_ = (digest_ ^ static_cast<unsigned char>(data[i])) * 0x100000001B3u;
        }
        while (size > 0) {
            const void* found = std::memchr(data, '\n', size);
            const std::size_t piece =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                                 : size;
            if (length_ + piece > sizeof line_) {
                fail("line longer than any the game prints", static_cast<long>(length_ + piece));
            }
            std::memcpy(line_ + length_, data, piece);
            length_ += piece;
            if (found == nullptr) return;
            line_done();
            data += piece + 1;
            size -= piece + 1;
        }
    }

    // At the end: the last line is the ending's, and no screen is cut short.
    void finish(int status, bool victory) {
        if (rows_ != 0) fail("screen cut short", rows_);
        if (victory) {
            if (!starts_with("your score:") || !is_number(11, length_)) fail("no victory line");
            return;
        }
        if (length_ != 0) fail("output ends without a line end", static_cast<long>(length_));
        if (status == 0 && !last_was_death_) fail("status 0 without \"you died\"");
    }

    // The last screen printed, for comparing with the game's state.
    const char (*screen() const)[delve::MAP_COLS] { return screen_; }
    bool has_screen() const { return screens_ > 0; }
    std::uint64_t digest() const { return digest_; }
    // Whether the last thing printed is a status line, so a move is awaited.
    bool waiting_for_move() const { return last_was_status_ && length_ == 0; }

  private:
    void line_done() {
        last_was_death_ = false;
        last_was_status_ = false;
        if (rows_ < delve::MAP_ROWS && length_ == delve::MAP_COLS) {
            for (std::size_t x = 0; x < length_; ++x) {
                if (!is_screen_glyph(line_[x])) fail("unknown glyph printed", line_[x]);
            }
            std::memcpy(screen_[rows_], line_, delve::MAP_COLS);
            ++rows_;
        } else if (rows_ == delve::MAP_ROWS) {
            if (!is_status_line()) fail("malformed status line", static_cast<long>(length_));
            rows_ = 0;
            ++screens_;
            last_was_status_ = true;
        } else if (rows_ != 0) {
            fail("map row not 78 characters", static_cast<long>(length_));
        } else if (equals("you gain level")) {
        } else if (equals("you died")) {
            last_was_death_ = true;
        } else {
            fail("unexpected line", static_cast<long>(length_));
        }
        length_ = 0;
    }

    bool equals(const char* text) const {
        return length_ == std::strlen(text) && std::memcmp(line_, text, length_) == 0;
    }
    bool starts_with(const char* text) const {
        const std::size_t n = std::strlen(text);
        return length_ >= n && std::memcmp(line_, text, n) == 0;
    }
    // Digits from `from` to `to`, with an optional leading minus.
    bool is_number(std::size_t from, std::size_t to) const {
        if (from < to && line_[from] == '-') ++from;
        if (from >= to) return false;
        for (std::size_t i = from; i < to; ++i) {
            if (line_[i] < '0' || line_[i] > '9') return false;
        }
        return true;
    }

    // "<floor>F L<life> E" then stars and '+' or '-'.
    bool is_status_line() const {
        std::size_t i = 0;
        const std::size_t floor_end = find('F', 0);
        if (floor_end == 0 || floor_end >= length_ || !is_number(0, floor_end)) return false;
        i = floor_end + 1;
        if (length_ < i + 2 || line_[i] != ' ' || line_[i + 1] != 'L') return false;
        i += 2;
        const std::size_t life_end = find(' ', i);
        if (life_end >= length_ || !is_number(i, life_end)) return false;
        i = life_end + 1;
        if (i >= length_ || line_[i] != 'E') return false;
        ++i;
        while (i < length_ && line_[i] == '*') ++i;
        return i + 1 == length_ && (line_[i] == '+' || line_[i] == '-');
    }
    std::size_t find(char c, std::size_t from) const {
        while (from < length_ && line_[from] != c) ++from;
        return from;
    }

    char line_[256] = {};
    std::size_t length_ = 0;
    int rows_ = 0;  // map rows seen of the screen being printed
    long screens_ = 0;
    bool last_was_death_ = false;
    bool last_was_status_ = false;
    std::uint64_t digest_ = 0xCBF29CE484222325u;
    char screen_[delve::MAP_ROWS][delve::MAP_COLS] = {};
};

struct Harness {
    const std::uint8_t* keys = nullptr;
    std::size_t key_count = 0;
    std::size_t next = 0;
    bool input_ended = false;
    GameState* game = nullptr;
    OutputChecker output;
};

// Which bytes a map may hold; '@' is added only on the printed screen.
struct GlyphTable {
    bool map[256] = {};
    bool screen[256] = {};
    GlyphTable() {
        for (const char* c = " .#%!)&:"; *c != '\0'; ++c)
            map[static_cast<unsigned char>(*c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c) map[c] = true;
        for (int c = 0; c < 256; ++c) screen[c] = map[c];
        screen[static_cast<unsigned char>('@')] = true;
    }
};
const GlyphTable GLYPHS;

bool is_map_glyph(char c) {
    return GLYPHS.map[static_cast<unsigned char>(c)];
}
bool is_screen_glyph(char c) {
    return GLYPHS.screen[static_cast<unsigned char>(c)];
}

// The state between turns: the map's border is rock, every cell is one of
// the glyphs a map may hold, the player stands on a passable cell inside it,
// the floor is one of the nine, and each row's terminator is still zero.
void check_state(const GameState& g) {
    using namespace delve;
    if (g.floor < 1 || g.floor > 25 || (g.floor - 1) % FLOOR_STEP != 0) fail("floor", g.floor);
    for (int y = 0; y < MAP_ROWS; ++y) {
        if (g.map[y][MAP_COLS] != '\0') fail("row terminator overwritten", y);
        for (int x = 0; x < MAP_COLS; ++x) {
            const char c = g.map[y][x];
            if (!is_map_glyph(c)) fail("glyph outside the set", c);
            const bool border = y == 0 || y == MAP_ROWS - 1 || x == 0 || x == MAP_COLS - 1;
            if (border && c != ROCK) fail("border not rock", y * 100 + x);
        }
    }
    if (g.player_x < 1 || g.player_x > MAP_COLS - 2 || g.player_y < 1 ||
        g.player_y > MAP_ROWS - 2) {
        fail("player outside the map", g.player_y * 100 + g.player_x);
    }
    if (cell(g, g.player_x, g.player_y) == ROCK) fail("player on rock");
}

// The screen printed before a key read is the map with '@' on the player.
void check_screen(const Harness& h) {
    using namespace delve;
    if (!h.output.has_screen()) return;
    const GameState& g = *h.game;
    const auto* screen = h.output.screen();
    for (int y = 0; y < MAP_ROWS; ++y) {
        for (int x = 0; x < MAP_COLS; ++x) {
            const bool player = x == g.player_x && y == g.player_y;
            const char shown = screen[y][x];
            if (player ? shown != PLAYER : shown != g.map[y][x]) {
                fail("screen differs from the map", y * 100 + x);
            }
        }
    }
}

int read_key(void* context) {
    auto& h = *static_cast<Harness*>(context);
    if (h.next >= h.key_count) {
        h.input_ended = true;
        return delve::KEY_END;
    }
    return h.keys[h.next++];
}

void write(void* context, const char* data, std::size_t size) {
    static_cast<Harness*>(context)->output.feed(data, size);
}

void turn_done(void*, const GameState& g) {
    check_state(g);
}

// Before each move's key the whole screen is out: compare it with the state.
int read_key_checked(void* context) {
    auto& h = *static_cast<Harness*>(context);
    if (h.output.waiting_for_move()) check_screen(h);
    return read_key(context);
}

// What one game came to, for comparing two plays of the same input.
struct Outcome {
    int status = 0;
    std::size_t keys_read = 0;
    std::uint64_t output_digest = 0;
};

// Plays one whole game and checks its ending.
Outcome play_once(std::uint32_t seed, const std::uint8_t* keys, std::size_t key_count) {
    Harness h;
    h.keys = keys;
    h.key_count = key_count;
    static GameIo io;  // large (its buffer); one per process is enough
    io = GameIo{};
    io.keys = delve::KeySource{&h, read_key_checked};
    io.output = delve::OutputSink{&h, write};
    io.observer.turn_done = turn_done;
    GameState game;
    h.game = &game;

    const delve::GameResult result = delve::run_game(game, io, seed);
    const int status = result.status;
    const bool victory = result.end.ending == delve::Ending::Victory;
    if (io.pending != 0) fail("output left unflushed at the end", static_cast<long>(io.pending));
    h.output.finish(status, victory);
    switch (result.end.ending) {
        case delve::Ending::Victory: {
            // The last key pressed is the status; no key at all gives 0.
            const int expected = h.input_ended ? 0 : h.keys[h.next - 1];
            if (status != expected) fail("victory status", status);
            if (game.floor != 28) fail("victory on the wrong floor", game.floor);
            break;
        }
        case delve::Ending::InputEnded:
            if (status != delve::STATUS_INPUT_ENDED) fail("input ended with status", status);
            if (!h.input_ended) fail("input ended with keys left");
            break;
        case delve::Ending::Starvation:
            if (status != 0) fail("death with status", status);
            if (game.energy >= 0 || game.life < 0) fail("starved with energy", game.energy);
            if (result.end.killer != 0) fail("a killer named for starvation", result.end.killer);
            break;
        case delve::Ending::Fight:
            if (status != 0) fail("death with status", status);
            if (game.life >= 0) fail("killed in a fight with life", game.life);
            if (!delve::is_monster(result.end.killer)) fail("killed by", result.end.killer);
            break;
        case delve::Ending::None:
            fail("a game ended with no ending");
            break;
    }
    return Outcome{status, h.next, h.output.digest()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;  // not even a seed: reject, do not add to the corpus
    const std::uint32_t seed =
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    // A game is a function of its seed and keys: playing it again, in the same
    // process after another game, must give the same bytes and status.
    const Outcome first = play_once(seed, data + 4, size - 4);
    const Outcome again = play_once(seed, data + 4, size - 4);
    if (first.status != again.status || first.keys_read != again.keys_read ||
        first.output_digest != again.output_digest) {
        fail("the same seed and keys played differently", again.status);
    }
    return 0;
}
