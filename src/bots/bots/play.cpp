/*
 * Plays one game through the game's own driver, with a bot answering each key the driver reads. A
 * Session holds the state that three callbacks share. read_key builds the bot's view, either from
 * the game record or from the screen text that write_screen collected, asks the bot for a key and
 * tracks stalls. turn_done marks the pending move resolved and counts the turns on the floor.
 * read_key also ends the game: the ending key after a victory or an unresolved move, and KEY_END
 * once a stall limit is reached. The remaining functions map an Ending to the CSV's words.
 */
#include "bots/play.h"

#include <algorithm>
#include <exception>

#include "game/runner.h"
#include "input/movement.h"

namespace delve::bots {

namespace {

constexpr int ENDING_KEY = '5';  // closes either ending

struct Session {
    GameState game;
    GameIo io;
    Bot* bot = nullptr;
    const PlayOptions* options = nullptr;
    const DecisionHook* hook = nullptr;
    std::string* keys = nullptr;

    bool move_pending = false;  // a move was taken and its turn not yet resolved
    int ignored_in_row = 0;
    int floor_turns = 0;
    int last_floor = 0;
    int last_level = 0;

    std::string text;  // the screen printed since the last key read
    ScreenRows rows;
    View last_view;
};

int answer(Session& s, int key) {
    // KEY_END is never recorded: the key log holds only the keys the game read.
    if (s.keys != nullptr && key != KEY_END) s.keys->push_back(static_cast<char>(key));
    return key;
}

int read_key(void* context) {
    Session& s = *static_cast<Session*>(context);
    GameState& g = s.game;
    if (g.floor >= FLOOR_LIMIT) return answer(s, ENDING_KEY);  // the victory ending
    if (s.move_pending) return answer(s, ENDING_KEY);          // the move ended in death
    if (g.floor != s.last_floor) {
        s.last_floor = g.floor;
        s.floor_turns = 0;
    }
    // Checked before the bot is asked, so a stalled game's last answer is KEY_END, which answer
    // leaves out of the recorded keys.
    if (s.ignored_in_row >= s.options->stall_keys || s.floor_turns >= s.options->stall_turns) {
        return KEY_END;  // stalled: the game ends as if input had ended
    }

    View view;
    if (s.options->source == ViewSource::State) {
        // The level gained since the previous read gives the level messages of this view;
        // last_level is updated just below.
        view = view_of_state(g, g.level - s.last_level);
    } else if (!s.text.empty()) {
        if (!parse_screen(s.text, s.rows, view)) std::terminate();  // the screen is the game's own
        s.text.clear();
    } else {
        // A key the game ignored printed nothing, so the bot sees the previous screen again, with
        // its level messages zeroed since they were already counted once.
        view = s.last_view;  // the key was ignored: nothing new was printed
        view.level_messages = 0;
    }
    s.last_level = g.level;
    s.last_view = view;

    const int key = s.bot->choose(view);
    if (*s.hook) (*s.hook)(view, key, g);
    // Only keys the game takes as moves reset the count of ignored keys; each ignored key brings
    // the stall_keys limit one closer.
    if (taken_move(g, key)) {
        s.move_pending = true;
        s.ignored_in_row = 0;
    } else {
        ++s.ignored_in_row;
    }
    return answer(s, key);
}

void write_screen(void* context, const char* data, std::size_t size) {
    static_cast<Session*>(context)->text.append(data, size);
}

void turn_done(void* context, const GameState&) {
    Session& s = *static_cast<Session*>(context);
    s.move_pending = false;
    ++s.floor_turns;
}

}  // namespace

GameRecord play_one(const BotEntry& bot, std::uint32_t seed, const PlayOptions& options,
                    std::string* keys, const DecisionHook& hook) {
    Session s;
    // The bot lives only for this game; the Session holds raw pointers to it and to the options,
    // hook and key log, all valid while play_one runs.
    const std::unique_ptr<Bot> player = bot.create();
    s.bot = player.get();
    s.options = &options;
    s.hook = &hook;
    s.keys = keys;
    if (keys != nullptr) keys->clear();
    s.io.keys = KeySource{&s, read_key};
    // With State views no output sink is set, so text stays empty and read_key never parses.
    if (options.source == ViewSource::Screen) s.io.output = OutputSink{&s, write_screen};
    s.io.observer.context = &s;
    s.io.observer.turn_done = turn_done;

    // Only a stalled bot runs out of keys.
    return GameRecord{seed, run_game(s.game, s.io, seed).end};
}

Outcome outcome_of(Ending ending) {
    switch (ending) {
        case Ending::Victory:
            return Outcome::Won;
        case Ending::Starvation:
        case Ending::Fight:
            return Outcome::Died;
        case Ending::None:  // never a finished game's
        case Ending::InputEnded:
            break;
    }
    return Outcome::Stalled;
}

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Won:
            return "won";
        case Outcome::Died:
            return "died";
        case Outcome::Stalled:
            return "stalled";
    }
    return "?";
}

const char* cause_name(Ending ending) {
    switch (ending) {
        case Ending::None:
        case Ending::Victory:
            return "none";
        case Ending::Starvation:
            return "starvation";
        case Ending::Fight:
            return "fight";
        case Ending::InputEnded:
            return "stalled";
    }
    return "?";
}

}  // namespace delve::bots
