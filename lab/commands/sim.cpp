// delve-lab sim: many games played by a bot, and what came of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/thread_pool.h"
#include "bots/play.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/files/save_recording.h"
#include "lab/report/html_report.h"
#include "lab/report/summary.h"
#include "lab/sim/run_games.h"
#include "recording/replay.h"
#include "recording/whole_file.h"

namespace delve::lab {

const Command& sim_command();

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long DEFAULT_GAMES = 10000;
constexpr NumberRule GAMES_RULE{1, 1LL << 32, "a number of games"};  // every seed once
constexpr long long BLOCK = 1LL << 20;  // games played between two CSV writes
// The bots and what each one does, for the help.
void print_bots() {
    std::fputs("Bots:\n", stdout);
    for (const bots::BotEntry* bot : bots::bots())
        std::printf("  %-10s %s\n", bot->name, bot->summary);
    std::fputs("\n", stdout);
}

// What the command line asks for.
struct SimSetup {
    long long games = DEFAULT_GAMES;
    std::uint32_t first_seed = 1;
    const bots::BotEntry* bot = nullptr;
    long long jobs = default_threads();
    const char* csv_path = nullptr;
    const char* keep_dir = nullptr;
    const char* keep_only = nullptr;
    bool replace = false;  // kept recordings take the places of files already there
    const char* report_path = nullptr;
    bots::Outcome kept_outcome = bots::Outcome::Won;
};

// Reads the command line into `setup`; returns EXIT_OK or EXIT_USAGE when
// the command ends here.
std::optional<int> read_sim_options(int argc, char** argv, SimSetup& setup) {
    std::optional<long long> games;
    std::optional<long long> seed;
    std::optional<long long> jobs;
    const char* bot_name = "runner";
    const Option options[] = {
        number("--games", "N", games, GAMES_RULE, "how many games (1 to 4294967296)"),
        number("--seed", "S", seed, SEED_RULE, "the first seed (0 to 4294967295)"),
        text("--bot", "NAME", bot_name, "a bot's name", "who plays (default runner)"),
        number("--jobs", "J", jobs, JOBS_RULE, "threads (default: one per core)"),
        text("--csv", "FILE", setup.csv_path, "a file name",
             "one line per game: seed, bot, outcome, floor, cause, killer, score, turns, life, "
             "energy"),
        text("--keep", "DIR", setup.keep_dir, "a directory",
             "write each game's recording to DIR/SEED.rec (DIR is made if missing), for "
             "'delve-lab replay DIR/SEED.rec'; a recording whose file is there already is "
             "refused and the file kept, unless --replace"),
        flag("--replace", setup.replace, "let the recordings of --keep take the places of files"),
        text("--keep-only", "won|died", setup.keep_only, "'won' or 'died'",
             "keep only the games that were won, or those that ended in death"),
        text("--report", "FILE", setup.report_path, "a file name",
             "write the summary's charts as one self-contained HTML page"),
    };
    if (const auto end = parse_options(sim_command(), options, argc, argv)) return end;
    setup.games = games.value_or(DEFAULT_GAMES);
    setup.first_seed = static_cast<std::uint32_t>(seed.value_or(1));
    setup.jobs = jobs.value_or(setup.jobs);
    const char* keep_only = setup.keep_only;
    if (keep_only != nullptr) {
        if (std::strcmp(keep_only, "won") == 0) {
            setup.kept_outcome = bots::Outcome::Won;
        } else if (std::strcmp(keep_only, "died") == 0) {
            setup.kept_outcome = bots::Outcome::Died;
        } else {
            return usage_error(sim_command(), "--keep-only takes 'won' or 'died', not '%s'",
                               keep_only);
        }
        if (setup.keep_dir == nullptr) {
            return usage_error(sim_command(), "--keep-only needs --keep DIR");
        }
    }
    if (setup.replace && setup.keep_dir == nullptr) {
        return usage_error(sim_command(), "--replace needs --keep DIR");
    }
    setup.bot = bots::find_bot(bot_name);
    if (setup.bot == nullptr) {
        std::string names;
        for (const bots::BotEntry* entry : bots::bots()) names += std::string(" ") + entry->name;
        return usage_error(sim_command(), "there is no bot '%s'; the bots are:%s", bot_name,
                           names.c_str());
    }
    return std::nullopt;
}

// The files a run writes whole: made beside their places before the run, so
// that a name that cannot be used fails at once, and put in place only once
// everything else has gone well.
struct SimFiles {
    files::ReplacingFile csv;
    files::ReplacingFile report;
};

// Makes the CSV and the report beside their places, and the directory for
// the recordings; EXIT_FILE after a message when one cannot be made, with
// every existing file left as it was.
std::optional<int> open_files(const SimSetup& setup, SimFiles& out) {
    const Command& command = sim_command();
    std::string error;
    if (setup.csv_path != nullptr && !out.csv.open(setup.csv_path, error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    if (setup.report_path != nullptr && !out.report.open(setup.report_path, error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    if (setup.keep_dir != nullptr) {
        std::error_code made;
        std::filesystem::create_directories(setup.keep_dir, made);
        std::error_code found;
        if (!std::filesystem::is_directory(setup.keep_dir, found)) {
            const std::error_code& why = made ? made : found;
            return fail(command, EXIT_FILE, "cannot make the directory '%s': %s", setup.keep_dir,
                        why ? why.message().c_str() : "it is not a directory");
        }
    }
    return std::nullopt;
}

// The recordings kept as the games end, from any thread.
struct Keeper {
    const char* keep_dir = nullptr;
    Existing existing = Existing::Keep;
    std::mutex keep_mutex;
    std::string keep_error;  // why the first recording that could not be written was not
    long long kept = 0;
    long long lost = 0;  // recordings that could not be written

    void keep(const bots::GameRecord& r, const std::string& keys) {
        const std::string path = std::string(keep_dir) + "/" + std::to_string(r.seed) + ".rec";
        std::string error;
        const bool saved = save_recording(path, r.seed, keys, existing, error);
        const std::lock_guard<std::mutex> lock(keep_mutex);
        if (saved) {
            ++kept;
        } else if (lost++ == 0) {
            keep_error = error;
        }
    }
};

void set_up_keeping(const SimSetup& setup, RunOptions& options, Keeper& keeper) {
    const char* keep_dir = setup.keep_dir;
    const char* keep_only = setup.keep_only;
    const bots::Outcome kept_outcome = setup.kept_outcome;
    keeper.keep_dir = keep_dir;
    keeper.existing = setup.replace ? Existing::Replace : Existing::Keep;
    if (keep_dir != nullptr) {
        if (keep_only != nullptr) {
            options.keep_filter = [kept_outcome](const bots::GameRecord& r) {
                return bots::outcome_of(r.end.ending) == kept_outcome;
            };
        }
        options.keep = [&keeper](const bots::GameRecord& r, const std::string& keys) {
            keeper.keep(r, keys);
        };
    }
}

// Plays the games and tallies them; returns the seconds spent playing. A
// CSV that cannot be written stops the run at the end of its block.
double play_blocks(const SimSetup& setup, const RunOptions& options, files::ReplacingFile& csv,
                   lab::Tally& tally, std::atomic<std::int64_t>& done) {
    const bots::BotEntry* bot = setup.bot;
    const long long games = setup.games;
    const std::uint32_t first_seed = setup.first_seed;
    // In blocks, so that memory stays bounded however many games are asked
    // for; the CSV is written as each block ends, in seed order.
    if (csv.is_open()) csv.write(lab::csv_header());
    double seconds = 0;  // spent playing, the CSV aside
    for (long long offset = 0; offset < games && !csv.failed(); offset += BLOCK) {
        const long long count = std::min(BLOCK, games - offset);
        const auto block_seed =
            static_cast<std::uint32_t>(first_seed + static_cast<std::uint64_t>(offset));
        const Clock::time_point block_start = Clock::now();
        const std::vector<bots::GameRecord> results =
            run_games(*bot, block_seed, count, options, &done);
        seconds += std::chrono::duration<double>(Clock::now() - block_start).count();
        for (const bots::GameRecord& r : results) {
            tally.add(r);
            if (csv.is_open()) csv.write(lab::csv_line(r, bot->name));
        }
    }
    return seconds;
}

// Prints the summary, then puts the files in place when all is well; returns
// the command's exit status.
int report(const SimSetup& setup, const lab::Tally& tally, double seconds, int jobs,
           const Keeper& keeper, SimFiles& out) {
    const Command& command = sim_command();
    const bots::BotEntry* bot = setup.bot;
    const char* keep_dir = setup.keep_dir;
    const lab::Summary summary = tally.summary();
    lab::RunHeading heading;
    heading.bot = bot->name;
    heading.first_seed = setup.first_seed;
    heading.last_seed = static_cast<std::uint32_t>(setup.first_seed +
                                                   static_cast<std::uint64_t>(summary.games) - 1);
    heading.seconds = seconds;
    heading.jobs = jobs;
    lab::print_summary(stdout, summary, heading);
    if (keep_dir != nullptr) {
        std::printf("kept         %lld recordings in %s\n", keeper.kept, keep_dir);
    }
    if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    std::string error;
    if (out.csv.is_open() && !out.csv.commit(error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    if (out.report.is_open()) {
        const std::vector<report::BotReport> bots{
            {summary, heading, tally.score_counts(), tally.turn_counts()}};
        out.report.write(report::sim_page(bots));
        if (!out.report.commit(error)) return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    int status = EXIT_OK;
    if (summary.stalled > 0) {
        status =
            fail(command, EXIT_CHECK_FAILED, "%lld games stalled: the bot stopped making progress",
                 static_cast<long long>(summary.stalled));
    }
    if (keeper.lost > 0) {
        status = fail(command, EXIT_FILE, "%lld recordings could not be written; the first: %s",
                      keeper.lost, keeper.keep_error.c_str());
    }
    return status;
}

int run_sim(int argc, char** argv) {
    SimSetup setup;
    if (const auto end = read_sim_options(argc, argv, setup)) return *end;
    SimFiles out;
    if (const auto end = open_files(setup, out)) return *end;

    RunOptions options;
    options.jobs = static_cast<int>(setup.jobs);
    Keeper keeper;
    set_up_keeping(setup, options, keeper);
    Progress progress("games", setup.games);
    lab::Tally tally;
    const double seconds = play_blocks(setup, options, out.csv, tally, progress.done());
    progress.finish();
    if (out.csv.failed()) {
        // Its error, and no summary of a run cut short.
        std::string error;
        out.csv.commit(error);
        return fail(sim_command(), EXIT_FILE, "%s", error.c_str());
    }
    return report(setup, tally, seconds, options.jobs, keeper, out);
}

constexpr ExitNote SIM_EXITS[] = {
    {EXIT_OK, "every game ended by victory or death"},
    {EXIT_CHECK_FAILED, "a game stalled"},
    {EXIT_USAGE},
    {EXIT_FILE, "the CSV, a recording, the report, the directory of --keep or standard output"},
    {EXIT_THREADS},
};

}  // namespace

const Command& sim_command() {
    static const Command command{
        .name = "sim",
        .summary = "play many games with a bot and sum up the results",
        .run = run_sim,
        .description =
            "Plays N games (default 10000) with a bot, seeds S, S+1, ... (default 1),\n"
            "through the same game code delve runs, and prints a summary: wins with a\n"
            "95% confidence interval, deaths by cause and by floor, score and turn\n"
            "percentiles, games per second. The results do not depend on --jobs.\n",
        .exit_statuses = SIM_EXITS,
        .examples =
            "delve-lab sim --bot scorer --games 100000 --csv scorer.csv\n"
            "delve-lab sim --bot runner --games 10000 --report runner.html\n",
        .notes =
            "A bot that stops making progress (keys the game ignores, or thousands of\n"
            "turns on one floor) is stopped; such games count as stalled.\n"
            "A progress bar shows on standard error when it is a terminal. The CSV and\n"
            "the report take the place of files of the same name only when the run is\n"
            "over and all went well; until then they are written beside them.\n",
        .more_help = print_bots,
    };
    return command;
}

}  // namespace delve::lab
