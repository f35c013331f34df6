// delve-lab play: the game as delve plays it, with a chosen seed (or the
// day's), and a recording written key by key as the game goes.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/files/save_recording.h"
#include "platform/console.h"
#include "recording/check.h"
#include "recording/format.h"
#include "recording/recording_file.h"
#include "solver/solver.h"

namespace delve::lab {

const Command& play_command();

namespace {

// What the watch functions share during a game.
struct PlaySession {
    std::uint32_t seed = 0;
    RecordingFile record;  // written as the game goes; not open: no recording
    RecordingWriter writer;
    std::future<solver::Result> par;  // valid: par is being searched for, with --par
};

// Par of `seed`, as 'delve-lab solve --best-score --seed' finds it: searched
// on a thread of its own while the game is played, or when the game ends
// should no thread start.
std::future<solver::Result> search_par(std::uint32_t seed) {
    const auto search = [seed] {
        return solver::solve_seed(seed, solver::Objective::Score, solver::SCORE_STATES);
    };
    try {
        return std::async(std::launch::async, search);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, search);
    }
}

// The line --par adds after the seed's.
void say_par(const PlaySession& session, const solver::Result& par) {
    if (par.verdict == solver::Verdict::Won) {
        std::fprintf(stderr, "delve-lab %s: par %d\n", play_command().name, par.score);
    } else {
        std::fprintf(stderr, "delve-lab %s: seed %lu has no par: the search found no win\n",
                     play_command().name, static_cast<unsigned long>(session.seed));
    }
}

// Appends to the recording, which hands it to the system at once, so that
// it survives whatever ends the process next.
void record(PlaySession& session, const std::string& text) {
    if (session.record.is_open() && !text.empty()) session.record.write(text);
}

void on_byte(void* context, int byte) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.key(byte));
}

void on_turn(void* context, const GameState& g) {
    auto& session = *static_cast<PlaySession*>(context);
    record(session, session.writer.turn(turn_check(g)));
}

// Ends the recording and says how the game went; returns the status to end
// with: the game's, or EXIT_FILE when the recording could not be written.
int on_end(PlaySession& session, const GameResult& result) {
    record(session, session.writer.end(result.status));
    std::string error;
    const bool recorded = !session.record.is_open() || session.record.commit(error);
    // The victory line has no line end: start the message on a line of its own.
    if (result.end.ending == Ending::Victory) std::fputs("\n", stderr);
    std::fprintf(stderr, "delve-lab %s: seed %lu\n", play_command().name,
                 static_cast<unsigned long>(session.seed));
    if (session.par.valid()) say_par(session, session.par.get());
    if (!recorded) {
        return fail(play_command(), EXIT_FILE, "%s (the recording is incomplete)", error.c_str());
    }
    return result.status;
}

// The day's seed, the same everywhere for a date in UTC: the date written
// as the number YYYYMMDD (2026-12-14 is 20261214). The page's "Today's
// dungeon" computes it the same way (web/src/seed.js).
std::uint32_t daily_seed(const std::chrono::year_month_day& date) {
    return static_cast<std::uint32_t>(static_cast<int>(date.year()) * 10000 +
                                      static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
                                      static_cast<int>(static_cast<unsigned>(date.day())));
}

// A date written YYYY-MM-DD (year 0001 to 9999), or nullopt when `text` is
// not one or names no day of the calendar (2026-02-30).
std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = parse_whole(text.substr(0, 4), 1, 9999);
    const auto month = parse_whole(text.substr(5, 2), 1, 12);
    const auto day = parse_whole(text.substr(8, 2), 1, 31);
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

// Today in UTC.
std::chrono::year_month_day today_utc() {
    return std::chrono::year_month_day{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

int run_play(int argc, char** argv) {
    std::optional<long long> seed;
    bool daily = false;
    const char* date_text = nullptr;
    const char* record_path = nullptr;
    bool replace = false;
    bool par = false;
    const Option options[] = {
        number("--seed", "N", seed, SEED_RULE, "seed the dice with N instead of the clock"),
        flag("--daily", daily,
             "play the day's dungeon: the seed of DATE, or of today in UTC without one, the "
             "date as the number YYYYMMDD (2026-12-14 is seed 20261214), as the page's "
             "Today's dungeon plays it"),
        operand("DATE", date_text,
                "with --daily: a date YYYY-MM-DD, from 0001-01-01 to 9999-12-31"),
        text("--record", "FILE", record_path, "a file name",
             "write every key read to FILE as the game goes; a game ended by Ctrl-C or a "
             "closed terminal still leaves every key up to then. Play it back with 'delve-lab "
             "replay FILE'. A FILE already there is refused and kept, unless --replace."),
        flag("--replace", replace, "let the recording of --record take the place of a file"),
        flag("--par", par,
             "when the game ends, say its par too: the best score the solver finds for the "
             "seed, as 'delve-lab solve --best-score --seed N' does (searched while the game "
             "is played)"),
    };
    const Command& command = play_command();
    if (const auto end = parse_options(command, options, argc, argv)) return *end;
    if (daily && seed.has_value()) {
        return usage_error(command, "--seed and --daily both choose the seed: give one of them");
    }
    if (date_text != nullptr && !daily) {
        return usage_error(command, "a DATE is read only with --daily ('%s')", date_text);
    }
    std::optional<std::chrono::year_month_day> date;
    if (daily) {
        date = date_text != nullptr ? parse_date(date_text) : today_utc();
        if (!date) {
            return usage_error(command,
                               "'%s' is not a date: give one as YYYY-MM-DD, from 0001-01-01 to "
                               "9999-12-31 (2026-12-14)",
                               date_text);
        }
    }
    static PlaySession session;  // lives until the process ends, as the game does
    session.seed = date               ? daily_seed(*date)
                   : seed.has_value() ? static_cast<std::uint32_t>(*seed)
                                      : platform::clock_seconds();
    if (replace && record_path == nullptr) {
        return usage_error(command, "--replace needs --record FILE");
    }
    if (record_path != nullptr) {
        std::string error;
        if (!session.record.open(record_path, replace ? Existing::Replace : Existing::Keep,
                                 Writing::AsItGoes, error)) {
            return fail(command, EXIT_FILE, "%s%s", error.c_str(),
                        replace_hint(record_path, replace));
        }
        record(session, session.writer.start(session.seed));
    }
    if (par) session.par = search_par(session.seed);
    GameObserver watch;
    watch.context = &session;
    watch.byte_read = on_byte;
    watch.turn_done = on_turn;
    const GameResult result = platform::play_on_console("delve-lab", session.seed, watch);
    return on_end(session, result);
}

constexpr ExitNote PLAY_EXITS[] = {
    {EXIT_USAGE},
    {EXIT_FILE, "FILE cannot be created or written (the game is played to its end all the same)"},
};

}  // namespace

const Command& play_command() {
    static const Command command{
        .name = "play",
        .summary = "play the game with a chosen seed, and record it",
        .run = run_play,
        .description =
            "Plays the game on this terminal exactly as delve does, with the dice seeded\n"
            "with N (0 to 4294967295), or with the clock as delve does. When the game\n"
            "ends, its seed is shown on standard error; give it to someone else with\n"
            "--seed and they play the very same dungeon. With --daily it plays the\n"
            "day's dungeon, the one everybody gets on that date in UTC, in the page too.\n"
            "With --par, the game's par follows the seed: the best score the solver\n"
            "finds for it, the score a victory of the day is measured against.\n",
        .exit_statuses = PLAY_EXITS,
        .game_status = true,
        .examples =
            "delve-lab play --seed 123 --record game.rec\n"
            "delve-lab play --daily 2026-12-14\n"
            "delve-lab play --daily --par\n",
    };
    return command;
}

}  // namespace delve::lab
