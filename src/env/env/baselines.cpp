/*
 * Connects agents to the bots and to the solver. view_of_observation checks a raw map and status
 * array and turns them into a bots::View. BotPlayer wraps one named bot: act and label both go
 * through act_on, which builds the view, optionally logs the screen as a compact diff, tells the
 * bot about an action it did not choose, and then asks for its key. restore replays such a log
 * into a fresh bot. solve_seed runs the solver from a seed's start, and actions_of_keys turns its
 * keys into actions.
 */
#include "env/baselines.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "env/messages.h"
#include "game/turn_by_turn.h"
#include "input/movement.h"

namespace delve::env {

namespace {

// Which bytes are glyphs of the game, '@' included.
constexpr std::array<bool, 256> GLYPHS = [] {
    // Built at compile time; every byte not listed stays false, so any other byte fails the glyph
    // check.
    std::array<bool, 256> glyphs{};
    for (const char c : {ROCK, FLOOR, CORRIDOR, STAIRS, PLAYER, '!', ')', '&', ':'}) {
        glyphs[static_cast<unsigned char>(c)] = true;
    }
    // Every char from MONSTER_FIRST through MONSTER_LAST counts, so monsters form one contiguous
    // run.
    for (char c = MONSTER_FIRST; c <= MONSTER_LAST; ++c)
        glyphs[static_cast<unsigned char>(c)] = true;
    return glyphs;
}();

// Being noreturn, it can end a check with no return statement after it.
[[noreturn]] void not_a_screen(const std::string& what) {
    throw std::invalid_argument("the observation is not a screen: " + what);
}

}  // namespace

bots::View view_of_observation(const std::uint8_t* map, const std::int32_t* status,
                               int level_messages, bots::ScreenRows& rows) {
    // Everything is checked before anything is kept: the bots walk the map
    // without bounds tests, trusting its border of rock.
    bots::View view;
    int players = 0;
    bool glyphs = true;
    bool rock_around = true;
    // The first pass only gathers flags, so a good screen costs one sweep; where a fault lies is
    // found only in the second pass.
    for (int y = 0; y < MAP_ROWS; ++y) {
        const std::uint8_t* row = map + static_cast<std::size_t>(y) * MAP_COLS;
        const bool edge_row = y == 0 || y == MAP_ROWS - 1;
        for (int x = 0; x < MAP_COLS; ++x) {
            glyphs = glyphs && GLYPHS[row[x]];
            // Top and bottom rows must be rock throughout, while the test after the row loop
            // covers the first and last column of every row.
            rock_around = rock_around && (!edge_row || row[x] == ROCK);
            if (row[x] != PLAYER) continue;
            ++players;
            view.player_x = x;
            view.player_y = y;
        }
        rock_around = rock_around && row[0] == ROCK && row[MAP_COLS - 1] == ROCK;
    }
    if (!glyphs || !rock_around) {
        // Rescans in order and throws at the first bad cell, so the message names the topmost,
        // leftmost fault; at one cell a non-glyph is reported before a border fault.
        for (int y = 0; y < MAP_ROWS; ++y) {  // say where
            for (int x = 0; x < MAP_COLS; ++x) {
                const std::uint8_t c =
                    map[static_cast<std::size_t>(y) * MAP_COLS + static_cast<std::size_t>(x)];
                const std::string where =
                    " at row " + std::to_string(y) + ", column " + std::to_string(x);
                if (!GLYPHS[c]) {
                    not_a_screen("its map holds " + std::to_string(c) + where +
                                 ", which is no glyph of the game");
                }
                const bool border = y == 0 || y == MAP_ROWS - 1 || x == 0 || x == MAP_COLS - 1;
                if (border && c != ROCK) not_a_screen("its border is not rock" + where);
            }
        }
    }
    if (players != 1) {
        not_a_screen("its map shows " + std::to_string(players) + " players, not one");
    }
    const int floor = status[STATUS_FLOOR];
    // Valid floors are 1, 1 + FLOOR_STEP, 1 + 2 * FLOOR_STEP and so on, each below FLOOR_LIMIT.
    if (floor < 1 || floor >= FLOOR_LIMIT || (floor - 1) % FLOOR_STEP != 0) {
        not_a_screen("its floor is " + std::to_string(floor) + ", not 1, 4, 7, ... 25");
    }
    if (status[STATUS_LIFE] < 0) not_a_screen("its life is below 0");
    const int tens = status[STATUS_ENERGY_TENS];
    // ENERGY_FULL / 10 is the most stars the gauge can show.
    if (tens < 0 || tens > ENERGY_FULL / 10) {
        not_a_screen("its energy gauge has " + std::to_string(tens) + " tens, not 0 to 9");
    }
    const int plus = status[STATUS_ENERGY_PLUS];
    if (plus != 0 && plus != 1) {
        not_a_screen("its energy mark is " + std::to_string(plus) + ", not 0 ('-') or 1 ('+')");
    }
    // Only 0 or 1 is accepted here, though parse_screen counts any number of level lines.
    if (level_messages != 0 && level_messages != 1) {
        not_a_screen("it follows " + std::to_string(level_messages) +
                     " level messages, not 0 or 1");
    }

    // Each row gets a NUL after its MAP_COLS glyphs, as in parse_screen.
    for (int y = 0; y < MAP_ROWS; ++y) {
        char* row = rows.rows[y];
        std::memcpy(row, map + static_cast<std::size_t>(y) * MAP_COLS, MAP_COLS);
        row[MAP_COLS] = '\0';
    }
    rows.rows[view.player_y][view.player_x] = FLOOR;  // what the player's cell holds once left
    view.map = rows.rows;
    view.floor = floor;
    view.life = status[STATUS_LIFE];
    view.energy_stars = tens;
    view.energy_plus = plus == 1;
    view.level_messages = level_messages;
    return view;
}

// Joined by single spaces in the order bots() lists them; empty when there are none.
std::string bot_names() {
    std::string names;
    for (const bots::BotEntry* entry : bots::bots()) {
        if (!names.empty()) names += ' ';
        names += entry->name;
    }
    return names;
}

BotPlayer::BotPlayer(std::string_view name, bool keep_screens)
    : entry_(bots::find_bot(name)), keep_screens_(keep_screens) {
    // The bot is created only once the name is found.
    if (entry_ == nullptr) {
        throw std::invalid_argument("there is no bot '" + std::string(name) +
                                    "'; the bots are: " + bot_names());
    }
    bot_ = entry_->create();
}

namespace {

// A screen kept for a bot's copy: its four status numbers and its level
// messages (5 x 4 bytes), the count of cells that changed since the screen
// before (2 bytes), and each one's place and glyph (3 bytes). Little-endian.
// The level messages' word holds the count (0 or 1) in its low byte and, in
// the next, one more than the action sent before the screen when that was
// not the bot's choice (0 when it was).
constexpr std::uint32_t SENT_SHIFT = 8;
// Masks the level-message count out of the packed word, while the sent mark sits above SENT_SHIFT.
// For example, a screen overruled by action 4 with one level message packs (4 + 1) << 8 | 1 =
// 0x501, and restore reads it back as mark 5, so action 4, with 1 message.
constexpr std::uint32_t LOW_BYTE = 0xFF;
// Writes the lowest `bytes` bytes of value, least significant first, so 0x0102 in 2 bytes gives
// 0x02 then 0x01; higher bytes are dropped.
void put_number(std::string& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

// The reverse of put_number; on input that is too short it consumes nothing and leaves value
// untouched.
bool take_number(std::string_view& in, std::uint32_t& value, int bytes) {
    if (in.size() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int k = 0; k < bytes; ++k) {
        value |= std::uint32_t{static_cast<unsigned char>(in[static_cast<std::size_t>(k)])}
                 << (8 * k);
    }
    in.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
}

}  // namespace

int BotPlayer::act(const std::uint8_t* map, const std::int32_t* status, int level_messages) {
    return act_on(map, status, level_messages, OWN_CHOICE);
}

int BotPlayer::label(const std::uint8_t* map, const std::int32_t* status, int level_messages,
                     int sent) {
    if (sent != OWN_CHOICE && (sent < 0 || sent >= ACTIONS)) {
        throw std::invalid_argument(number_rule_message(ACTION_RULE, std::to_string(sent)));
    }
    return act_on(map, status, level_messages, sent);
}

int BotPlayer::act_on(const std::uint8_t* map, const std::int32_t* status, int level_messages,
                      int sent) {
    // The view points into rows_, so each call overwrites the map that the previous view used.
    const bots::View view = view_of_observation(map, status, level_messages, rows_);
    // Another's step only after a screen of the bot's own game.
    const bool overruled = chosen_ != OWN_CHOICE && sent != OWN_CHOICE && sent != chosen_;
    // The screen is kept before the bot sees it: a copy made from the kept
    // screens sees the same.
    if (keep_screens_) {
        // The first kept screen is diffed against an all-rock map, the same start restore uses, so
        // both sides rebuild the same map.
        if (last_map_.empty()) last_map_.assign(MAP_CELLS, static_cast<std::uint8_t>(ROCK));
        for (int f = 0; f < STATUS_FIELDS; ++f) {
            put_number(screens_, static_cast<std::uint32_t>(status[f]), 4);
        }
        const std::uint32_t sent_mark =
            overruled ? static_cast<std::uint32_t>(sent + 1) << SENT_SHIFT : 0;
        put_number(screens_, static_cast<std::uint32_t>(level_messages) | sent_mark, 4);
        // The change count is only known after the scan, so two zero bytes hold its place and are
        // patched below.
        const std::size_t count_at = screens_.size();
        put_number(screens_, 0, 2);
        std::uint32_t changed = 0;
        for (std::size_t place = 0; place < MAP_CELLS; ++place) {
            if (map[place] == last_map_[place]) continue;
            put_number(screens_, static_cast<std::uint32_t>(place), 2);
            screens_ += static_cast<char>(map[place]);
            last_map_[place] = map[place];
            ++changed;
        }
        screens_[count_at] = static_cast<char>(changed & 0xFF);
        screens_[count_at + 1] = static_cast<char>(changed >> 8);
    }
    // The bot hears of the step actually sent before it chooses on the screen that step produced.
    if (overruled) bot_->overrule(key_of_action(sent));
    const int key = bot_->choose(view);
    // On a key that is not a move this throws, and chosen_ keeps its old value.
    if (!is_move_key(key)) {
        throw std::logic_error(std::string("the bot '") + entry_->name +
                               "' pressed a key that is not a move: " + std::to_string(key));
    }
    // Keys '1' to '9' become actions 0 to 8, so '5' gives 4.
    chosen_ = key - '1';
    return chosen_;
}

// A new bot from the entry drops all memory; with chosen_ back to OWN_CHOICE, the next label acts
// as act.
void BotPlayer::reset() {
    bot_ = entry_->create();
    chosen_ = OWN_CHOICE;
    screens_.clear();
    last_map_.clear();
}

// Each record patches the running map and then goes through act_on, which logs it again when
// keep_screens_ is set.
void BotPlayer::restore(std::string_view screens) {
    reset();
    std::vector<std::uint8_t> map(MAP_CELLS, static_cast<std::uint8_t>(ROCK));
    std::int32_t status[STATUS_FIELDS];
    while (!screens.empty()) {
        bool whole = true;
        std::uint32_t value = 0;
        for (std::int32_t& field : status) {
            // Because of the &&, reads after a short one are skipped; the stale field values do
            // not matter, as the record is then rejected.
            whole = whole && take_number(screens, value, 4);
            field = static_cast<std::int32_t>(value);
        }
        std::uint32_t messages = 0;
        std::uint32_t changed = 0;
        whole = whole && take_number(screens, messages, 4) && take_number(screens, changed, 2);
        const std::uint32_t mark = messages >> SENT_SHIFT;
        messages &= LOW_BYTE;
        // Mark 0 is the bot's own choice, 1 to ACTIONS stand for action mark - 1, and anything
        // larger is rejected.
        whole = whole && mark <= ACTIONS;  // 0: the bot's own choice; else the action + 1
        for (std::uint32_t k = 0; whole && k < changed; ++k) {
            std::uint32_t place = 0;
            std::uint32_t glyph = 0;
            // A place off the map rejects the record; glyph bytes are checked later by
            // view_of_observation inside act_on.
            whole = take_number(screens, place, 2) && take_number(screens, glyph, 1) &&
                    place < MAP_CELLS;
            if (whole) map[place] = static_cast<std::uint8_t>(glyph);
        }
        // A malformed record resets the bot, so it is never left half restored.
        if (!whole) {
            reset();
            throw std::invalid_argument("the bot's state is not screens it was shown");
        }
        // Any error from act_on, such as a rejected observation or a key that is not a move, is
        // reported as the same invalid_argument after a reset.
        try {
            act_on(map.data(), status, static_cast<int>(messages),
                   mark == 0 ? OWN_CHOICE : static_cast<int>(mark) - 1);
        } catch (const std::exception&) {
            reset();
            throw std::invalid_argument("the bot's state is not screens it was shown");
        }
    }
}

solver::Result solve_seed(std::uint32_t seed, const solver::Limits& limits,
                          solver::Objective objective) {
    // Objective::Score searches for the best score, and any other objective for a win.
    const GameState start = seed_start(seed);
    return objective == solver::Objective::Score ? solver::best_score(start, limits)
                                                 : solver::solve(start, limits);
}

// Keys '1' to '9' become 0 to 8; any other key throws logic_error rather than invalid_argument,
// since these keys come from the solver and not from the caller.
std::vector<int> actions_of_keys(std::string_view keys) {
    std::vector<int> actions;
    actions.reserve(keys.size());
    for (const char key : keys) {
        if (!is_move_key(key))
            throw std::logic_error("the solver's keys hold a key that is no move");
        actions.push_back(key - '1');
    }
    return actions;
}

}  // namespace delve::env
