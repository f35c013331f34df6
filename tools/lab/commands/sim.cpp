// delve-lab sim: many games played by a bot, and what came of them.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "lab/cli/command.h"
#include "lab/recording/replay.h"
#include "lab/sim/simulate.h"
#include "lab/sim/summary.h"
#include "platform/console.h"

namespace delve::lab {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long DEFAULT_GAMES = 10000;
// 1<<32 is 4294967296, the number of distinct 32-bit seeds. Seeds past the top wrap, as the cast
// where each block's seed is formed shows.
constexpr long long MAX_GAMES = 1LL << 32;  // every seed once
constexpr long long MAX_JOBS = 256;
// 1<<20 is 1048576 games per run_games call. Only one block of results is held in memory at a
// time.
constexpr long long BLOCK = 1LL << 20;  // games played between two CSV writes
// Every option takes a value.
const char* const OPTIONS[] = {"--games", "--seed", "--bot",      "--jobs",
                               "--csv",   "--keep", "--keep-only"};

// The bot list at the end comes from sim::bots(), so it names every registered bot with its
// summary.
void print_help() {
    std::fputs(
        "Usage: delve-lab sim [--games N] [--seed S] [--bot NAME] [--jobs J]\n"
        "                     [--csv FILE] [--keep DIR] [--keep-only won|died]\n"
        "\n"
        "Plays N games (default 10000) with a bot, seeds S, S+1, ... (default 1),\n"
        "through the same game code delve runs, and prints a summary: wins with a\n"
        "95% confidence interval, deaths by cause and by floor, score and turn\n"
        "percentiles, games per second. The results do not depend on --jobs.\n"
        "\n"
        "Options:\n"
        "  --games N          how many games (1 to 4294967296)\n"
        "  --seed S           the first seed (0 to 4294967295)\n"
        "  --bot NAME         who plays (default runner)\n"
        "  --jobs J           threads (default: one per core)\n"
        "  --csv FILE         one line per game: seed, bot, outcome, floor, cause,\n"
        "                     killer, score, turns, life, energy\n"
        "  --keep DIR         write each game's recording to DIR/SEED.rec (DIR is\n"
        "                     made if missing), for 'delve-lab replay DIR/SEED.rec'\n"
        "  --keep-only WHAT   keep only the games that were 'won' or 'died'\n"
        "\n"
        "A bot that stops making progress (keys the game ignores, or thousands of\n"
        "turns on one floor) is stopped; such games count as stalled.\n"
        "A progress bar shows on standard error when it is a terminal.\n"
        "Exit status: 0 when every game ended by victory or death, 1 when a game\n"
        "stalled or a file could not be written, 2 on a usage error.\n"
        "\n"
        "Bots:\n",
        stdout);
    for (const sim::BotEntry* bot : sim::bots())
        std::printf("  %-10s %s\n", bot->name, bot->summary);
    std::fputs(
        "\n"
        "Example:\n"
        "  delve-lab sim --bot scorer --games 100000 --csv scorer.csv\n",
        stdout);
}

// Draws the bar until the run is over.
void show_progress(const std::atomic<std::int64_t>& done, const std::atomic<bool>& finished,
                   std::int64_t total, Clock::time_point start) {
    constexpr int WIDTH = 30;
    while (!finished.load()) {
        // Sleeping first limits redraws to about five a second; finished is checked only between
        // sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::int64_t n = done.load();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // total is at least 1, since --games is at least 1.
        const double fraction = static_cast<double>(n) / static_cast<double>(total);
        // For example, 2500 of 10000 games gives 0.25 × 30 = 7.5, which truncates to 7 filled
        // cells.
        const int filled = static_cast<int>(fraction * WIDTH);
        char eta[32] = "--";
        if (n > 0) {
            // The estimate is linear: 2500 games in 20 s leaves 20 × 7500 / 2500 = 60 s.
            const double left = elapsed * static_cast<double>(total - n) / static_cast<double>(n);
            std::snprintf(eta, sizeof eta, "%.0fs", left);
        }
        // '\r' returns to the start of the line, so each draw overwrites the last. The trailing
        // space covers a leftover character when the text gets shorter.
        std::fprintf(stderr, "\r[%s%s] %3.0f%% %lld/%lld games, %s left ",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(WIDTH - filled), ' ').c_str(),
                     100 * fraction, static_cast<long long>(n), static_cast<long long>(total), eta);
    }
    // Clears the bar's line so the summary and any messages start clean.
    std::fputs("\r\033[K", stderr);
}

}  // namespace

int sim_command(int argc, char** argv) {
    long long games = DEFAULT_GAMES;
    std::uint32_t first_seed = 1;
    const char* bot_name = "runner";
    // hardware_concurrency can return 0, so at least one job is used.
    long long jobs = std::max(1u, std::thread::hardware_concurrency());
    const char* csv_path = nullptr;
    const char* keep_dir = nullptr;
    const char* keep_only = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (is_help(arg)) {
            print_help();
            return EXIT_OK;
        }
        bool takes_value = false;
        // Every known option takes a value, so a match means the next argument is consumed
        // whatever it looks like.
        for (const char* option : OPTIONS)
            takes_value = takes_value || std::strcmp(arg, option) == 0;
        if (!takes_value) return usage_error("sim", "unexpected argument '%s'", arg);
        if (i + 1 >= argc) return usage_error("sim", "%s needs a value", arg);
        const char* value = argv[++i];
        if (std::strcmp(arg, "--games") == 0) {
            if (!parse_count(value, 1, MAX_GAMES, games)) {
                return usage_error("sim", "--games takes a whole number from 1 to %lld, not '%s'",
                                   MAX_GAMES, value);
            }
        } else if (std::strcmp(arg, "--seed") == 0) {
            if (!parse_seed(value, first_seed)) {
                return usage_error(
                    "sim", "--seed takes a whole number from 0 to 4294967295, not '%s'", value);
            }
        } else if (std::strcmp(arg, "--bot") == 0) {
            bot_name = value;
        } else if (std::strcmp(arg, "--jobs") == 0) {
            if (!parse_count(value, 1, MAX_JOBS, jobs)) {
                return usage_error("sim", "--jobs takes a whole number from 1 to %lld, not '%s'",
                                   MAX_JOBS, value);
            }
        } else if (std::strcmp(arg, "--csv") == 0) {
            csv_path = value;
        } else if (std::strcmp(arg, "--keep") == 0) {
            keep_dir = value;
        } else {
            // Only --keep-only gets here, since every other name in OPTIONS is matched above.
            keep_only = value;
        }
    }
    // The default matters only when --keep-only is given, because the filter is installed only
    // then.
    sim::Outcome kept_outcome = sim::Outcome::Won;
    if (keep_only != nullptr) {
        if (std::strcmp(keep_only, "won") == 0) {
            kept_outcome = sim::Outcome::Won;
        } else if (std::strcmp(keep_only, "died") == 0) {
            kept_outcome = sim::Outcome::Died;
        } else {
            return usage_error("sim", "--keep-only takes 'won' or 'died', not '%s'", keep_only);
        }
        // The value is checked before the pairing with --keep, so a bad value is reported first.
        if (keep_dir == nullptr) return usage_error("sim", "--keep-only needs --keep DIR");
    }
    const sim::BotEntry* bot = sim::find_bot(bot_name);
    if (bot == nullptr) {
        std::string names;
        for (const sim::BotEntry* entry : sim::bots()) names += std::string(" ") + entry->name;
        return usage_error("sim", "there is no bot '%s'; the bots are:%s", bot_name, names.c_str());
    }

    std::FILE* csv = nullptr;
    if (csv_path != nullptr) {
        // "w" truncates any existing file. It is opened before the games, so an unwritable path
        // fails before a long run.
        csv = std::fopen(csv_path, "w");
        if (csv == nullptr) {
            std::fprintf(stderr, "delve-lab sim: cannot write '%s': %s\n", csv_path,
                         std::strerror(errno));
            return EXIT_CHECK_FAILED;
        }
    }

    if (keep_dir != nullptr) {
        std::error_code error;
        // Errors are caught into error. is_directory decides success, so a directory that already
        // exists passes.
        std::filesystem::create_directories(keep_dir, error);
        if (!std::filesystem::is_directory(keep_dir)) {
            std::fprintf(stderr, "delve-lab sim: cannot make the directory '%s'%s%s\n", keep_dir,
                         error ? ": " : "", error ? error.message().c_str() : "");
            // The CSV opened above is closed on this early exit.
            if (csv != nullptr) std::fclose(csv);
            return EXIT_CHECK_FAILED;
        }
    }

    sim::RunOptions options;
    options.jobs = static_cast<int>(jobs);
    std::mutex keep_mutex;
    std::string keep_error;  // the first recording that could not be written
    long long kept = 0;
    if (keep_dir != nullptr) {
        if (keep_only != nullptr) {
            options.keep_filter = [kept_outcome](const sim::GameRecord& r) {
                return r.outcome == kept_outcome;
            };
        }
        // Saving happens outside the lock; only the count and the first error are updated under
        // keep_mutex. With --seed 123 and --keep runs, the game of seed 123 goes to runs/123.rec.
        options.keep = [&](const sim::GameRecord& r, const std::string& keys) {
            const std::string path = std::string(keep_dir) + "/" + std::to_string(r.seed) + ".rec";
            std::string error;
            const bool saved = save_recording(path, r.seed, keys, error);
            const std::lock_guard<std::mutex> lock(keep_mutex);
            if (saved) {
                ++kept;
            } else if (keep_error.empty()) {
                // Only the first failure is kept; later ones are counted neither as kept nor
                // reported.
                keep_error = path + ": " + error;
            }
        };
    }
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> finished{false};
    const Clock::time_point start = Clock::now();
    std::thread progress;
    if (platform::stderr_is_terminal()) {
        // std::cref passes the atomics by reference; std::thread would otherwise copy its
        // arguments.
        progress = std::thread(show_progress, std::cref(done), std::cref(finished), games, start);
    }
    // In blocks, so that memory stays bounded however many games are asked
    // for; the CSV is written as each block ends, in seed order.
    if (csv != nullptr) std::fputs(sim::csv_header(), csv);
    sim::Tally tally;
    double seconds = 0;  // spent playing, the CSV aside
    // For example, 3000000 games run as blocks of 1048576, 1048576 and 902848.
    for (long long offset = 0; offset < games; offset += BLOCK) {
        const long long count = std::min(BLOCK, games - offset);
        // The 64-bit sum is cut to 32 bits, so seeds wrap: first seed 4294967000 at offset 1048576
        // gives block seed 1048280.
        const auto block_seed =
            static_cast<std::uint32_t>(first_seed + static_cast<std::uint64_t>(offset));
        const Clock::time_point block_start = Clock::now();
        const std::vector<sim::GameRecord> results =
            sim::run_games(*bot, block_seed, count, options, &done);
        // Only the run_games call is timed, so tallying and CSV writing do not lower the
        // games-per-second figure.
        seconds += std::chrono::duration<double>(Clock::now() - block_start).count();
        for (const sim::GameRecord& r : results) {
            // Each result is tallied and written to the CSV in the order returned, which is what
            // keeps the CSV in seed order.
            tally.add(r);
            if (csv != nullptr) std::fputs(sim::csv_line(r, bot->name).c_str(), csv);
        }
    }
    // The progress thread is joined before anything is printed, so its line is cleared first.
    finished.store(true);
    if (progress.joinable()) progress.join();

    bool files_ok = true;
    // fclose writes out the buffered lines, so a failure that shows only here still counts as a
    // failed file.
    if (csv != nullptr && std::fclose(csv) != 0) {
        std::fprintf(stderr, "delve-lab sim: writing '%s' failed: %s\n", csv_path,
                     std::strerror(errno));
        files_ok = false;
    }
    if (!keep_error.empty()) {
        std::fprintf(stderr, "delve-lab sim: a recording could not be written: %s\n",
                     keep_error.c_str());
        files_ok = false;
    }
    const sim::Summary summary = tally.summary();
    sim::print_summary(stdout, summary, bot->name, first_seed, seconds, options.jobs);
    if (keep_dir != nullptr) std::printf("kept         %lld recordings in %s\n", kept, keep_dir);
    if (summary.stalled > 0) {
        std::fprintf(stderr, "delve-lab sim: %lld games stalled: the bot stopped making progress\n",
                     static_cast<long long>(summary.stalled));
    }
    // A stalled game and a file error both give EXIT_CHECK_FAILED; otherwise the result is
    // EXIT_OK, whatever the win rate.
    return summary.stalled == 0 && files_ok ? EXIT_OK : EXIT_CHECK_FAILED;
}

}  // namespace delve::lab
