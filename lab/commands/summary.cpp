// delve-lab summary: the summary of 'delve-lab sim' from the CSVs of one or
// more runs, so that runs split by seeds add up to the summary of one run.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/report/html_report.h"
#include "lab/report/summary.h"
#include "lab/survey/floor_survey.h"
#include "recording/whole_file.h"

namespace delve::lab {

// Reads the CSV files that sim writes, checks every line, and sums the games per bot into one
// summary each, as a single run would print it, with an optional HTML page. run_summary reads the
// options, opens the report and totals the file sizes for progress, then passes each file to
// read_csv in order. parse_line checks a line's ten fields, and each game goes into its bot's
// tally, its list of stalled seeds and its runs of consecutive seeds with their file and line.
// After all files are read, seed_heading sorts each bot's runs, refuses overlapping seeds and
// picks the seed range to show, wrapping at 2^32. Problems found while reading are kept as Problem
// values and printed through say once the progress display has finished.
const Command& summary_command();

namespace {

// A longer line is refused, giving its file and line.
constexpr std::size_t LONGEST_LINE = 200;  // far more than sim ever writes
constexpr std::size_t LONGEST_BOT_NAME = 32;
// seed, bot, outcome, floor, cause, killer, score, turns, life and energy, in that order.
constexpr std::size_t FIELDS = 10;
// The number of 32-bit seeds. Seed distances are taken modulo this value so that ranges can wrap.
constexpr std::uint64_t SEED_COUNT = std::uint64_t{1} << 32;

// Seeds first_seed to last_seed, one after the other, read from one file
// from line `line` on.
struct SeedRun {
    std::uint32_t first_seed = 0;
    std::uint32_t last_seed = 0;
    std::size_t file = 0;
    // The line where first_seed was read, which place uses to say where a seed is.
    long long line = 0;
};

// What the files hold for one bot.
struct BotGames {
    lab::Tally tally;
    std::vector<SeedRun> runs;
    // Seeds of stalled games in reading order. run_summary sorts them once the first seed is
    // known.
    std::vector<std::uint32_t> stalled_seeds;
};

// Every comma starts a new field, so "a,,b" gives three fields and an empty line gives one empty
// field. When no comma is found, substr takes the rest of the line.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A whole number with an optional minus sign, within an int.
std::optional<int> parse_int(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::optional<long long> value =
        parse_whole(text, 0, negative ? -static_cast<long long>(INT_MIN) : INT_MAX);
    if (!value.has_value()) return std::nullopt;
    return static_cast<int>(negative ? -*value : *value);
}

bool is_bot_name(std::string_view name) {
    // Names must be 1 to LONGEST_BOT_NAME characters long, using only ASCII letters, digits, '_'
    // and '-'.
    if (name.empty() || name.size() > LONGEST_BOT_NAME) return false;
    for (const char c : name) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!fits) return false;
    }
    return true;
}

// Reads one line of the CSV into `r` and `bot`; the error when it is not
// one that sim writes.
std::optional<std::string> parse_line(std::string_view line, bots::GameRecord& r,
                                      std::string& bot) {
    const std::vector<std::string_view> f = split(line);
    if (f.size() != FIELDS) {
        return "expected " + std::to_string(FIELDS) + " fields, found " + std::to_string(f.size());
    }
    const auto bad = [](const char* field, std::string_view value, const char* expected) {
        return std::string(field) + " '" + std::string(value) + "' is not " + expected;
    };
    const std::optional<long long> seed = parse_whole(f[0], 0, SEED_MAX);
    if (!seed.has_value()) return bad("seed", f[0], "a seed (0 to 4294967295)");
    r.seed = static_cast<std::uint32_t>(*seed);
    if (!is_bot_name(f[1])) return bad("bot", f[1], "a bot's name (letters, digits, - and _)");
    bot = f[1];
    // The default is replaced for "won" and "died". Anything else but "stalled" is refused.
    bots::Outcome outcome = bots::Outcome::Stalled;
    if (f[2] == "won") {
        outcome = bots::Outcome::Won;
    } else if (f[2] == "died") {
        outcome = bots::Outcome::Died;
    } else if (f[2] != "stalled") {
        return bad("outcome", f[2], "won, died or stalled");
    }
    GameEnd& end = r.end;
    // parse_whole bounds the number first, then is_game_floor keeps only the floors the game has.
    const std::optional<long long> floor = parse_whole(f[3], 1, FLOOR_LIMIT - 1);
    if (!floor.has_value() || !is_game_floor(static_cast<int>(*floor))) {
        return bad("floor", f[3], "a floor (1, 4, 7, ... 25)");
    }
    end.floor = static_cast<int>(*floor);
    // The cause and the killer go with the outcome.
    const std::string_view cause = f[4];
    // The allowed pairs are: won with none, died with starvation or fight, and stalled with
    // stalled. Each pair sets the ending.
    switch (outcome) {
        case bots::Outcome::Won:
            if (cause != "none") return bad("cause", cause, "none, for a game won");
            end.ending = Ending::Victory;
            break;
        case bots::Outcome::Died:
            if (cause == "starvation") {
                end.ending = Ending::Starvation;
            } else if (cause == "fight") {
                end.ending = Ending::Fight;
            } else {
                return bad("cause", cause, "starvation or fight, for a death");
            }
            break;
        case bots::Outcome::Stalled:
            if (cause != "stalled") return bad("cause", cause, "stalled, for a stalled game");
            end.ending = Ending::InputEnded;
            break;
    }
    const std::string_view killer = f[5];
    // Only a death in a fight carries a killer, one monster letter long. Every other ending needs
    // the field empty.
    if (end.ending == Ending::Fight) {
        if (killer.size() != 1 || !is_monster(killer[0])) {
            return bad("killer", killer, "a monster's letter (A to Z), for a death in a fight");
        }
        end.killer = killer[0];
    } else if (!killer.empty()) {
        return bad("killer", killer, "empty, for a game not lost in a fight");
    } else {
        end.killer = 0;
    }
    const char* const names[] = {"score", "turns", "life", "energy"};
    int* const values[] = {&end.score, &end.turns, &end.life, &end.energy};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view field = f[6 + i];
        const std::optional<int> value = parse_int(field);
        // score and turns must be from 0 up, while life and energy may be negative.
        const bool may_be_negative = i >= 2;
        if (!value.has_value() || (*value < 0 && !may_be_negative)) {
            return bad(names[i], field,
                       may_be_negative ? "a whole number" : "a whole number from 0 up");
        }
        *values[i] = *value;
    }
    // No error: r and bot now hold this line's game.
    return std::nullopt;
}

// Reads a line into `line` without its end; false at the end of the file.
// A line longer than LONGEST_LINE is cut there, and `too_long` says so.
bool read_line(std::FILE* in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    // The end of the file before any character means no line. An empty line still returns true
    // with an empty string.
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in)) {
        // Characters past the limit are read and dropped, so that the next call starts at the next
        // line.
        if (line.size() < LONGEST_LINE) {
            line.push_back(static_cast<char>(c));
        } else {
            too_long = true;
        }
    }
    // A trailing carriage return is removed, so files with CRLF line ends compare equal to the
    // header.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// What is wrong with the input, to be said once the reading has stopped.
struct Problem {
    int status;
    std::string message;
};

// "FILE:LINE: message", with EXIT_USAGE.
Problem bad_input(const std::string& where, const std::string& message) {
    return {EXIT_USAGE, where + ": " + message};
}

// "FILE: cannot read it: REASON", with EXIT_FILE.
Problem unreadable(const std::string& name, int reason) {
    // Used right after a failing call, so errno still gives its reason.
    return {EXIT_FILE, name + ": cannot read it: " + std::strerror(reason)};
}

// Prints "delve-lab summary: " and the problem, and answers its status.
int say(const Problem& problem) {
    return fail(summary_command(), problem.status, "%s", problem.message.c_str());
}

// Reads one CSV into `bots`, adding the bytes read to `read`; nullopt, or
// what stopped it.
std::optional<Problem> read_csv(const char* path, std::size_t file,
                                std::map<std::string, BotGames>& bots,
                                std::atomic<std::int64_t>& read) {
    // "-" reads standard input, which Closer leaves open. A file opened here is closed on every
    // return path.
    const bool is_stdin = std::strcmp(path, "-") == 0;
    const std::string name = is_stdin ? "(standard input)" : path;
    std::FILE* in = is_stdin ? stdin : std::fopen(path, "rb");
    if (in == nullptr) return unreadable(name, errno);
    struct Closer {
        std::FILE* file;
        bool owned;
        ~Closer() {
            if (owned) std::fclose(file);
        }
    } closer{in, !is_stdin};

    std::string line;
    bool too_long = false;
    long long line_number = 1;
    // An empty file is a usage error, unless the read itself failed.
    if (!read_line(in, line, too_long)) {
        if (std::ferror(in) != 0) return unreadable(name, errno);
        return bad_input(name, "empty: not a CSV written by 'delve-lab sim --csv'");
    }
    std::string header = lab::csv_header();
    // csv_header() ends with a line end, which read_line has removed from each line.
    header.pop_back();  // its line end
    if (line != header) {
        return bad_input(
            name + ":1",
            "not a CSV written by 'delve-lab sim --csv': the first line is not '" + header + "'");
    }
    bots::GameRecord r;
    std::string bot;
    while (read_line(in, line, too_long)) {
        ++line_number;
        // Counts the line plus its newline, so that the total tracks the file sizes that the
        // progress display was given.
        read.fetch_add(static_cast<std::int64_t>(line.size()) + 1, std::memory_order_relaxed);
        const std::string where = name + ":" + std::to_string(line_number);
        if (too_long) return bad_input(where, "a line longer than sim ever writes");
        // A repeated exact header is skipped. Any other line starting with "seed," is refused,
        // rather than failing later as a bad game line.
        if (line == header) continue;  // files joined one after another, each with its header
        if (line.starts_with("seed,")) {
            return bad_input(where, "a header line that is not '" + header + "'");
        }
        if (const std::optional<std::string> error = parse_line(line, r, bot)) {
            return bad_input(where, *error);
        }
        // The map creates a bot's entry at its first game.
        BotGames& games = bots[bot];
        games.tally.add(r);
        if (r.end.ending == Ending::InputEnded) games.stalled_seeds.push_back(r.seed);
        std::vector<SeedRun>& runs = games.runs;
        // The last run is extended only in the same file and by the very next seed. For example,
        // seeds 10, 11 and 12 make the run [10, 12], and 14 then starts a new one. A run ending at
        // UINT32_MAX is never extended, so seed 0 after it starts a new run.
        if (!runs.empty() && runs.back().file == file && runs.back().last_seed != UINT32_MAX &&
            runs.back().last_seed + 1 == r.seed) {
            runs.back().last_seed = r.seed;
        } else {
            runs.push_back({r.seed, r.seed, file, line_number});
        }
    }
    if (std::ferror(in) != 0) return unreadable(name, errno);
    return std::nullopt;
}

// Where seed `seed` of `run` is: FILE:LINE.
std::string place(const SeedRun& run, std::uint32_t seed, const std::vector<const char*>& files) {
    const std::string name =
        std::strcmp(files[run.file], "-") == 0 ? "(standard input)" : files[run.file];
    // Adds the seed's distance from the run's first seed to the run's starting line.
    return name + ":" + std::to_string(run.line + (seed - run.first_seed));
}

// The heading of one bot's summary: its seeds, which must not overlap, from
// the first one after the widest gap (seeds wrap at 2^32, as sim's do); or
// the status to end with.
std::optional<int> seed_heading(const std::string& bot, BotGames& games,
                                const std::vector<const char*>& files, lab::RunHeading& heading) {
    std::vector<SeedRun>& runs = games.runs;
    // Sorted by first seed. Because the reading stops at the first overlap, the previous run is
    // always the one that reaches highest.
    std::sort(runs.begin(), runs.end(),
              [](const SeedRun& a, const SeedRun& b) { return a.first_seed < b.first_seed; });
    // Runs merged where they meet: [first, last] each.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    const SeedRun* furthest = nullptr;  // the run reaching highest so far
    for (const SeedRun& run : runs) {
        if (furthest != nullptr && run.first_seed <= furthest->last_seed) {
            return fail(summary_command(), EXIT_USAGE,
                        "seed %u of bot %s is in %s and in %s: the runs overlap", run.first_seed,
                        bot.c_str(), place(*furthest, run.first_seed, files).c_str(),
                        place(run, run.first_seed, files).c_str());
        }
        // Adding in 64 bits keeps UINT32_MAX + 1 from wrapping to 0, so spans are joined only
        // within the 32-bit range.
        if (!spans.empty() && spans.back().second + std::uint64_t{1} == run.first_seed) {
            spans.back().second = run.last_seed;
        } else {
            spans.emplace_back(run.first_seed, run.last_seed);
        }
        furthest = &run;
    }
    if (spans.empty()) return say(bad_input(bot, "no games"));  // never: every bot has a game
    // The widest gap between spans, going round; the one past the last seed
    // first, so that a run that does not wrap starts at its lowest seed.
    std::size_t start = 0;
    // The gap around the end starts as the widest. For example, with spans [5, 9] and [100, 199],
    // that gap is 5 + (2^32 - 1 - 199), against 90 between the spans, so the heading starts at 5.
    std::uint64_t widest = spans.front().first + (SEED_COUNT - 1 - spans.back().second);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // For spans [0, 99] and [4294967200, 4294967295], the gap between them is 4294967100 and
        // the gap around the end is 0. start becomes 1, so the heading runs from 4294967200 to 99.
        const std::uint64_t gap = spans[i].first - spans[i - 1].second - std::uint64_t{1};
        if (gap > widest) {
            widest = gap;
            start = i;
        }
    }
    // Points into the map's key, which lives as long as bots does in run_summary.
    heading.bot = bot.c_str();
    heading.first_seed = spans[start].first;
    heading.last_seed = spans[(start + spans.size() - 1) % spans.size()].second;
    // Counted modulo 2^32. For 4294967200 to 99, that is (99 - 4294967200 + 2^32) % 2^32 + 1 = 196
    // seeds, which is 96 seeds plus 100.
    const std::uint64_t covered =
        (std::uint64_t{heading.last_seed} - heading.first_seed + SEED_COUNT) % SEED_COUNT + 1;
    // Overlaps are refused, so each game is a distinct seed, and the difference is the number of
    // seeds missing inside the range.
    heading.seed_gaps = static_cast<std::int64_t>(covered) - games.tally.summary().games;
    return std::nullopt;
}

int run_summary(int argc, char** argv) {
    std::vector<const char*> files;
    const char* report_path = nullptr;
    const Option options[] = {
        text("--report", "FILE", report_path, "a file name",
             "write the summaries' charts as one self-contained HTML page"),
        required(operands("FILE", files,
                          "a CSV written by 'delve-lab sim --csv'; - for standard input")),
    };
    const Command& command = summary_command();
    if (const auto end = parse_options(command, options, argc, argv)) return *end;
    int from_stdin = 0;
    // Counts the "-" operands, since standard input can be read only once.
    for (const char* file : files) from_stdin += std::strcmp(file, "-") == 0 ? 1 : 0;
    if (from_stdin > 1) return usage_error(command, "standard input (-) can be read only once");
    files::ReplacingFile report;
    std::string error;
    if (report_path != nullptr && !report.open(report_path, error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }

    // Long runs show how far the reading is, when the files' sizes are known.
    std::int64_t total = 0;
    for (const char* file : files) {
        std::error_code size_error;
        // Standard input and files whose size cannot be found count as 0.
        const std::uintmax_t size =
            std::strcmp(file, "-") == 0 ? 0 : std::filesystem::file_size(file, size_error);
        total += size_error || size == 0 ? 0 : static_cast<std::int64_t>(size);
    }
    std::optional<Progress> progress;
    // A total is shown only when every byte comes from a named file. Otherwise the bytes are
    // counted into a local counter that nothing shows.
    if (from_stdin == 0 && total > 0) progress.emplace("bytes", total);
    std::atomic<std::int64_t> read{0};
    std::map<std::string, BotGames> bots;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::optional<Problem> problem =
            read_csv(files[i], i, bots, progress ? progress->done() : read);
        if (problem) {
            // The progress display is finished first, so that the message stands on a line of its
            // own.
            if (progress) progress->finish();  // the message on a line of its own
            return say(*problem);
        }
    }
    if (progress) progress->finish();
    // Files holding only header lines leave no bots.
    if (bots.empty()) {
        return fail(command, EXIT_USAGE, "no games in the files: nothing to sum up");
    }
    std::vector<std::pair<lab::Summary, lab::RunHeading>> summaries;
    std::vector<report::BotReport> reports;
    // The map is ordered by name, so the summaries come out in order of bot name.
    for (auto& [bot, games] : bots) {
        lab::RunHeading heading;
        if (const auto end = seed_heading(bot, games, files, heading)) return *end;
        lab::Summary summary = games.tally.summary();
        // The stalled games first in the order of the seeds from the first.
        std::vector<std::uint32_t>& stalled = games.stalled_seeds;
        const std::uint32_t first = heading.first_seed;
        // Seeds are sorted by their distance from the first seed modulo 2^32. With a first seed of
        // 4294967200, seed 4294967250 (distance 50) comes before seed 5 (distance 101).
        std::sort(stalled.begin(), stalled.end(), [first](std::uint32_t a, std::uint32_t b) {
            return static_cast<std::uint32_t>(a - first) < static_cast<std::uint32_t>(b - first);
        });
        // The list is cut to as many seeds as the tally's summary keeps, so it matches what sim
        // shows.
        stalled.resize(summary.stalled_seeds.size());  // as many as sim shows
        summary.stalled_seeds = stalled;
        summaries.emplace_back(summary, heading);
        reports.push_back(
            {summary, heading, games.tally.score_counts(), games.tally.turn_counts()});
    }
    bool any_stalled = false;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        // A blank line separates the summaries of different bots.
        if (i > 0) std::fputs("\n", stdout);
        lab::print_summary(stdout, summaries[i].first, summaries[i].second);
        any_stalled = any_stalled || summaries[i].first.stalled > 0;
    }
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    if (report.is_open()) {
        report.write(report::sim_page(reports));
        if (!report.commit(error)) return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    // Any stalled game gives EXIT_CHECK_FAILED, but only after all output and the report have been
    // written.
    return any_stalled ? EXIT_CHECK_FAILED : EXIT_OK;
}

// The exit statuses given in the command's description, each with the causes that lead to it.
constexpr ExitNote SUMMARY_EXITS[] = {
    {EXIT_OK},
    {EXIT_CHECK_FAILED, "a game stalled, as in sim"},
    {EXIT_USAGE,
     "a bad command line, a file that is not a CSV of sim or a bad line in one "
     "(its file and line say where), or a seed that two files, or two lines, hold "
     "for the same bot"},
    {EXIT_FILE, "a file cannot be read, or standard output or the report cannot be written"},
};

}  // namespace

// Built once, at the first call. run_summary and say reach it through the declaration at the top.
const Command& summary_command() {
    static const Command command{
        .name = "summary",
        .summary = "sum up the CSVs of sim runs, as one run would",
        .run = run_summary,
        .description =
            "Reads the CSVs that 'delve-lab sim --csv' wrote and prints the summary\n"
            "that sim prints, as if one run had played all their games: runs split by\n"
            "seed ranges over several jobs or machines add up to the very summary of\n"
            "one run (the percentiles come from the counts of each value, so nothing\n"
            "is lost in the sum). The speed line is left out: the files do not say how\n"
            "long their games took. Long runs show their progress on standard error\n"
            "when it is a terminal and the files' sizes are known.\n",
        .exit_statuses = SUMMARY_EXITS,
        .examples =
            "delve-lab summary part-*.csv\n"
            "cat part-*.csv | delve-lab summary - other.csv\n"
            "delve-lab summary part-*.csv --report all.html\n",
        .notes =
            "Files of different bots are summed per bot: one summary for each, by the\n"
            "bots' names. The same seed of the same bot twice is refused, naming the\n"
            "first such seed and where it is. Seeds missing between the first and the\n"
            "last are counted on the first line. A stream of several files joined one\n"
            "after another may repeat their header line; any other line is a game.\n",
    };
    return command;
}

}  // namespace delve::lab
