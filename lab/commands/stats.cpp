// delve-lab stats: what the floor generator lays out, in numbers over many
// seeds.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/report/html_report.h"
#include "lab/survey/floor_survey.h"
#include "lab/survey/seed_range.h"
#include "recording/whole_file.h"

namespace delve::lab {

// Lays out floors over a range of seeds and prints the mean, minimum and maximum of what they
// hold, per floor, as a text table or CSV, and optionally as a page of charts. run_stats reads the
// options and opens the report file first, then picks the floors. survey_all splits the work into
// tasks of one floor and one block of seeds over a thread pool, and each thread adds surveys into
// its own copy of the lists that floor_measures builds. The copies are merged afterwards, and
// print_measures and stats_report read the merged lists. add_survey must fill the measures in
// exactly the order floor_measures creates them.
const Command& stats_command();

namespace {

// Mean, minimum and maximum of one measure.
struct Measure {
    // The key used in CSV rows and for the report's lookup. It is empty for the per-letter monster
    // measures, which print_measures names "monster_" followed by the letter instead.
    const char* name = "";
    std::string label;  // as the text table shows it
    long long sum = 0;  // whole numbers: partial sums add up exactly in any order
    long long samples = 0;
    // low and high mean nothing while samples is zero. add and merge overwrite them at the first
    // sample, so the starting 0 never becomes a minimum or a maximum.
    int low = 0;
    int high = 0;
    bool rate = false;  // a yes/no measure: its mean is a frequency

    void add(int value) {
        // The first value becomes both low and high. For example, adding 5 and then 3 gives low 3,
        // high 5, sum 8 and samples 2.
        if (samples == 0 || value < low) low = value;
        if (samples == 0 || value > high) high = value;
        sum += value;
        ++samples;
    }

    // Takes in the samples of the same measure over other seeds.
    void merge(const Measure& other) {
        // An empty share is skipped. Otherwise its unset low and high of 0 would be taken as real
        // values.
        if (other.samples == 0) return;
        if (samples == 0 || other.low < low) low = other.low;
        if (samples == 0 || other.high > high) high = other.high;
        sum += other.sum;
        samples += other.samples;
    }
};

// The measures of a floor that holds the first `letters` monster letters,
// in the order the table shows them.
std::vector<Measure> floor_measures(int letters) {
    std::vector<Measure> measures;
    measures.push_back({"monsters", "monsters"});
    for (int letter = 0; letter < letters; ++letter) {
        // The label is the monster's letter, counted from MONSTER_FIRST. For example, letter 2 is
        // labelled MONSTER_FIRST + 2.
        measures.push_back({"", std::string(1, static_cast<char>(MONSTER_FIRST + letter))});
    }
    measures.push_back({"items", "items"});
    for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
        measures.push_back({ITEM_NAMES[kind], std::string(1, ITEM_GLYPHS[kind])});
    }
    measures.push_back({"room_cells", "room cells"});
    measures.push_back({"path", "path"});
    measures.push_back({"safe_path", "safe path"});
    measures.push_back({"stairs_next_to_start", "stairs next to start"});
    // Marked as a rate so that the table shows the mean of these 0/1 samples as a percentage.
    measures.back().rate = true;
    measures.push_back({"no_safe_path", "no safe path"});
    measures.back().rate = true;
    return measures;
}

// Adds one floor's survey to the measures made by floor_measures(letters).
void add_survey(std::vector<Measure>& measures, int letters, const FloorSurvey& survey) {
    // t walks the list in the order floor_measures built it. letters must equal the value used
    // there, or every later measure lands in the wrong slot.
    std::size_t t = 0;
    measures[t++].add(survey.monster_total);
    for (int letter = 0; letter < letters; ++letter) {
        measures[t++].add(survey.monsters[static_cast<std::size_t>(letter)]);
    }
    measures[t++].add(survey.item_total);
    // Adds one sample per entry of survey.items, in the same order as the ITEM_KINDS measures that
    // follow "items".
    for (const int count : survey.items) measures[t++].add(count);
    measures[t++].add(survey.room_cells);
    measures[t++].add(survey.path);
    // A floor without a safe path adds no sample, so the safe path's mean and range cover only the
    // floors that have one. The slot is still skipped afterwards so that the next measures stay
    // aligned.
    if (survey.safe_path != NO_PATH) {
        measures[t].add(survey.safe_path);
    }
    ++t;
    measures[t++].add(survey.stairs_next_to_start ? 1 : 0);
    // Every floor adds a sample here, so the mean is the share of floors with no safe path.
    measures[t++].add(survey.safe_path == NO_PATH ? 1 : 0);
}

// The letters floor `floor` can hold: 'A' to 'A' + floor.
int letters_on(int floor) {
    // For example, floor 4 gives 5 letters, and the count never goes above LETTER_COUNT.
    return std::min(floor + 1, LETTER_COUNT);
}

// Each task covers this many consecutive seeds of one floor, so the number of tasks does not grow
// with every single seed.
constexpr long long BLOCK = 1024;  // seeds a thread takes at a time

// Lays out every floor of `floors` for every seed of the range on `jobs`
// threads and measures what they hold, a list of measures per floor. The
// measures are sums, minimums and maximums, so the threads' shares add up
// to the same whatever their number and order. `done` counts floors.
std::vector<std::vector<Measure>> survey_all(const std::vector<int>& floors, const SeedRange& range,
                                             int jobs, std::atomic<std::int64_t>& done) {
    // Rounded up. For example, a count of 2500 gives 3 blocks, and the last one covers offsets
    // 2048 to 2499.
    const long long blocks = (range.count + BLOCK - 1) / BLOCK;
    // Tasks are numbered by floor first: all blocks of the first floor, then all blocks of the
    // next.
    const long long tasks = blocks * static_cast<long long>(floors.size());
    const auto fresh = [&floors] {
        std::vector<std::vector<Measure>> measures;
        measures.reserve(floors.size());
        for (const int floor : floors) measures.push_back(floor_measures(letters_on(floor)));
        return measures;
    };
    // Shares are sized by pool.threads(), because the thread index passed to the body is what
    // picks a share.
    ThreadPool pool(jobs);
    // Each thread sums into a share of its own.
    std::vector<std::vector<std::vector<Measure>>> shares(static_cast<std::size_t>(pool.threads()),
                                                          fresh());
    parallel_for(pool, static_cast<std::size_t>(tasks), 1,
                 [&](std::size_t task, std::size_t, std::size_t thread) {
                     const auto t = static_cast<long long>(task);
                     // With 3 blocks, task 7 gives floor index 2 and block 1, which covers seed
                     // offsets 1024 to 2047.
                     const auto f = static_cast<std::size_t>(t / blocks);
                     const long long begin = t % blocks * BLOCK;
                     // Clipped so that the last block stops at the end of the range.
                     const long long end = std::min(range.count, begin + BLOCK);
                     const int floor = floors[f];
                     std::vector<Measure>& share = shares[thread][f];
                     // One GameState is reused for every seed of the task, and lay_out_floor lays
                     // the floor out into it.
                     GameState g;
                     for (long long i = begin; i < end; ++i) {
                         lay_out_floor(g, static_cast<std::uint32_t>(range.first + i), floor);
                         add_survey(share, letters_on(floor), survey_floor(g));
                     }
                     // done counts floor layouts, which matches the total of count times floors
                     // that run_stats gives Progress.
                     done.fetch_add(end - begin);
                 });
    // Sums, minimums and maximums do not depend on the order of merging, so the result is the same
    // for any number of threads.
    std::vector<std::vector<Measure>> total = fresh();
    for (const auto& share : shares) {
        for (std::size_t f = 0; f < total.size(); ++f) {
            for (std::size_t m = 0; m < total[f].size(); ++m) total[f][m].merge(share[f][m]);
        }
    }
    return total;
}

// Prints one floor, either as a heading and table or as CSV rows of floor,measure,mean,min,max
// under the header that run_stats prints once.
void print_measures(int floor, const SeedRange& range, bool csv,
                    const std::vector<Measure>& measures) {
    if (!csv) {
        std::printf("floor %d: %lld seeds from %lu\n", floor, range.count,
                    static_cast<unsigned long>(range.first));
        std::printf("  %-22s %10s %6s %6s\n", "measure", "mean", "min", "max");
    }
    for (const Measure& measure : measures) {
        // Per-letter monster measures have no name, so their CSV name becomes "monster_" plus the
        // letter.
        const std::string name = *measure.name != '\0' ? measure.name : "monster_" + measure.label;
        const double mean = measure.samples == 0 ? 0.0
                                                 : static_cast<double>(measure.sum) /
                                                       static_cast<double>(measure.samples);
        if (csv) {
            // A measure with no samples, such as the safe path when no floor had one, prints empty
            // fields in CSV and "-" in the table.
            if (measure.samples == 0) {
                std::printf("%d,%s,,,\n", floor, name.c_str());
            } else {
                std::printf("%d,%s,%.6f,%d,%d\n", floor, name.c_str(), mean, measure.low,
                            measure.high);
            }
        } else if (measure.samples == 0) {
            std::printf("  %-22s %10s\n", measure.label.c_str(), "-");
        } else if (measure.rate) {
            // The mean of 0/1 samples as a percentage. For example, 37 yes answers over 100 floors
            // print as 37.000%.
            std::printf("  %-22s %9.3f%%\n", measure.label.c_str(), 100.0 * mean);
        } else {
            std::printf("  %-22s %10.3f %6d %6d\n", measure.label.c_str(), mean, measure.low,
                        measure.high);
        }
    }
    if (!csv) std::puts("");
}

// The page of --report: the measures of every floor that the charts show.
std::string stats_report(const std::vector<int>& floors, const SeedRange& range,
                         const std::vector<std::vector<Measure>>& measures) {
    std::vector<report::FloorSeries> series;
    // Only these five measures are charted, found by name. The per-letter measures have empty
    // names and never match.
    for (const char* name : {"monsters", "items", "room_cells", "path", "safe_path"}) {
        report::FloorSeries s;
        s.name = name;
        for (const std::vector<Measure>& floor : measures) {
            for (const Measure& m : floor) {
                if (std::string(m.name) != name) continue;
                // Adds one point per floor, in the order of floors. A measure with no samples
                // gives a mean of 0, along with its unset low and high.
                s.mean.push_back(m.samples == 0
                                     ? 0.0
                                     : static_cast<double>(m.sum) / static_cast<double>(m.samples));
                s.low.push_back(m.low);
                s.high.push_back(m.high);
            }
        }
        series.push_back(s);
    }
    return report::stats_page(range.count, range.first, floors, series);
}

int run_stats(int argc, char** argv) {
    SeedRangeArgs args;
    std::optional<long long> jobs;
    const char* report_path = nullptr;
    const Option options[] = {
        required(number("--count", "K", args.count, COUNT_RULE, "how many seeds per floor")),
        number("--seed", "N", args.seed, SEED_RULE, "the first seed (default 1)"),
        number("--floor", "F", args.floor, FLOOR_RULE, "only this floor number (1, 4, 7, ... 25)"),
        flag("--csv", args.csv, "comma-separated values: floor,measure,mean,min,max"),
        number("--jobs", "J", jobs, JOBS_RULE, "threads (default: one per core)"),
        text("--report", "FILE", report_path, "a file name",
             "write monsters, items, room cells and path lengths by floor as charts on one "
             "self-contained HTML page"),
    };
    const Command& command = stats_command();
    // A value means option parsing has ended the run, and that value is the exit status.
    if (const auto end = parse_options(command, options, argc, argv)) return *end;
    const std::optional<SeedRange> range = seed_range(command, args);
    if (!range.has_value()) return EXIT_USAGE;
    // The page's file is made now, so that a name it cannot take fails at once.
    files::ReplacingFile report;
    std::string error;
    if (report_path != nullptr && !report.open(report_path, error)) {
        return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    std::vector<int> floors;
    // The floors are 1, 1 + FLOOR_STEP and so on below FLOOR_LIMIT. With --floor, only the one
    // equal to it is kept.
    for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
        if (!args.floor.has_value() || *args.floor == floor) floors.push_back(floor);
    }
    Progress progress("floors", range->count * static_cast<long long>(floors.size()));
    // Without --jobs, default_threads() is used.
    const auto threads = static_cast<int>(jobs.value_or(default_threads()));
    const std::vector<std::vector<Measure>> measures =
        survey_all(floors, *range, threads, progress.done());
    progress.finish();
    if (args.csv) std::puts("floor,measure,mean,min,max");
    for (std::size_t f = 0; f < floors.size(); ++f) {
        print_measures(floors[f], *range, args.csv, measures[f]);
        // Output is checked after each floor, so a write failure stops the run with EXIT_FILE
        // before the remaining floors are printed.
        if (finish_standard_output(&command) != EXIT_OK) return EXIT_FILE;
    }
    if (report.is_open()) {
        // The report is written only after the text output has gone through. A failed commit is
        // reported with its error and EXIT_FILE.
        report.write(stats_report(floors, *range, measures));
        if (!report.commit(error)) return fail(command, EXIT_FILE, "%s", error.c_str());
    }
    return EXIT_OK;
}

// The exit statuses given in the command's description, with the cause of EXIT_FILE.
constexpr ExitNote STATS_EXITS[] = {
    {EXIT_OK},
    {EXIT_USAGE},
    {EXIT_FILE, "standard output or the report cannot be written"},
    {EXIT_THREADS},
};

}  // namespace

// Built once, at the first call, and returned by reference afterwards. run_stats calls it through
// the declaration at the top.
const Command& stats_command() {
    static const Command command{
        .name = "stats",
        .summary = "generation statistics over many seeds",
        .run = run_stats,
        .description =
            "Generation statistics over K seeds from N (default 1), for each floor number\n"
            "(all nine by default, or only F), each floor laid out from dice freshly\n"
            "seeded as 'delve-lab floors' does: the mean, minimum and maximum of the\n"
            "monsters per letter, the items per kind, the room cells and the path\n"
            "lengths from the start to the stairs (the monster-free one over the floors\n"
            "that have one), how often the stairs stand next to the start, and how\n"
            "often no monster-free path exists. The seeds are shared out among --jobs\n"
            "threads; the figures do not depend on their number. Long runs show their\n"
            "progress on standard error when it is a terminal.\n",
        .exit_statuses = STATS_EXITS,
        .examples =
            "delve-lab stats --count 100000\n"
            "delve-lab stats --count 10000 --floor 25 --csv\n"
            "delve-lab stats --count 100000 --jobs 2\n"
            "delve-lab stats --count 10000 --report floors.html\n",
    };
    return command;
}

}  // namespace delve::lab
