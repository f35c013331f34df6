// delve-lab stats: what the floor generator lays out, in numbers over many
// seeds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/survey/floor_survey.h"
#include "lab/survey/seed_range.h"
#include "platform/console.h"

namespace delve::lab {

// Declared here because run_stats, inside the anonymous namespace below, passes it to
// parse_options before its definition at the end of the file.
const Command& stats_command();

namespace {

// Mean, minimum and maximum of one measure.
struct Measure {
    // The CSV name; it is left empty for the monster letters, where print_measures builds
    // "monster_" followed by the letter label.
    const char* name = "";
    std::string label;  // as the text table shows it
    double sum = 0;
    long long samples = 0;
    int low = 0;
    int high = 0;
    bool rate = false;  // a yes/no measure: its mean is a frequency

    // The first sample sets both low and high whatever their start values, so the zero defaults
    // never show. For example, adding 5, 3 and 9 gives low 3, high 9, sum 17 and 3 samples.
    void add(int value) {
        if (samples == 0 || value < low) low = value;
        if (samples == 0 || value > high) high = value;
        sum += value;
        ++samples;
    }
};

// The measures of a floor that holds the first `letters` monster letters,
// in the order the table shows them.
std::vector<Measure> floor_measures(int letters) {
    std::vector<Measure> measures;
    // add_survey fills these by position, so this order and the order of its add calls must stay
    // in step.
    measures.push_back({"monsters", "monsters"});
    for (int letter = 0; letter < letters; ++letter) {
        // One measure per letter from MONSTER_FIRST on. The label is the letter alone and the name
        // is empty.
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
    // A rate measure only ever gets 0 or 1 samples, so its mean is the share of floors where the
    // answer is yes. It is set after push_back because the two-field initializer leaves it false.
    measures.back().rate = true;
    measures.push_back({"no_safe_path", "no safe path"});
    measures.back().rate = true;
    return measures;
}

// Adds one floor's survey to the measures made by floor_measures(letters).
void add_survey(std::vector<Measure>& measures, int letters, const FloorSurvey& survey) {
    // t walks the measures in floor_measures order, one slot per add.
    std::size_t t = 0;
    measures[t++].add(survey.monster_total);
    for (int letter = 0; letter < letters; ++letter) {
        measures[t++].add(survey.monsters[static_cast<std::size_t>(letter)]);
    }
    measures[t++].add(survey.item_total);
    for (const int count : survey.items) measures[t++].add(count);
    measures[t++].add(survey.room_cells);
    measures[t++].add(survey.path);
    // The safe path is only measured on floors that have one, so its samples can be fewer than the
    // seeds, or none at all. The slot is still passed over below so that the later slots stay
    // aligned.
    if (survey.safe_path != NO_PATH) {
        measures[t].add(survey.safe_path);
    }
    ++t;
    measures[t++].add(survey.stairs_next_to_start ? 1 : 0);
    // For example, if 3 of 1000 floors have no safe path, the mean is 0.003 and the text table
    // prints 0.300%.
    measures[t++].add(survey.safe_path == NO_PATH ? 1 : 0);
}

// How far the run is, on standard error when it is a terminal.
struct Progress {
    bool shown = platform::stderr_is_terminal();
    long long total = 0;
    // Progress is printed once every `step` floors.
    long long step = 1;
    long long done = 0;
};

// Lays out `floor` for every seed of the range and measures what it holds.
std::vector<Measure> survey_seeds(int floor, const SeedRange& range, Progress& progress) {
    // The letters this floor can hold: 'A' to 'A' + floor.
    const int letters = std::min(floor + 1, LETTER_COUNT);
    std::vector<Measure> measures = floor_measures(letters);
    // One GameState is reused: each seed's floor is laid out into it, then surveyed.
    GameState g;
    for (long long i = 0; i < range.count; ++i) {
        const auto seed = static_cast<std::uint32_t>(range.first + i);
        lay_out_floor(g, seed, floor);
        add_survey(measures, letters, survey_floor(g));
        // done counts across every floor of the run, so the percentage is of the whole run. With
        // 100000 seeds on nine floors, total is 900000 and step is 4500, so the line changes every
        // half percent.
        if (progress.shown && ++progress.done % progress.step == 0) {
            std::fprintf(stderr, "\rstats: floor %d, %lld%% of all floors", floor,
                         progress.done * 100 / progress.total);
        }
    }
    // A carriage return goes back to the start of the line, and ESC [K clears it to its end.
    if (progress.shown) std::fputs("\r\x1b[K", stderr);  // the progress line gives way to the table
    return measures;
}

void print_measures(int floor, const SeedRange& range, bool csv,
                    const std::vector<Measure>& measures) {
    if (!csv) {
        std::printf("floor %d: %lld seeds from %lu\n", floor, range.count,
                    static_cast<unsigned long>(range.first));
        std::printf("  %-22s %10s %6s %6s\n", "measure", "mean", "min", "max");
    }
    for (const Measure& measure : measures) {
        // Measures with an empty name, which are the monster letters, get "monster_" and their
        // letter as their CSV name.
        const std::string name = *measure.name != '\0' ? measure.name : "monster_" + measure.label;
        const double mean =
            measure.samples == 0 ? 0.0 : measure.sum / static_cast<double>(measure.samples);
        if (csv) {
            if (measure.samples == 0) {
                // Empty mean, min and max fields keep every CSV row at five columns.
                std::printf("%d,%s,,,\n", floor, name.c_str());
            } else {
                std::printf("%d,%s,%.6f,%d,%d\n", floor, name.c_str(), mean, measure.low,
                            measure.high);
            }
        } else if (measure.samples == 0) {
            std::printf("  %-22s %10s\n", measure.label.c_str(), "-");
        } else if (measure.rate) {
            // Rate measures show only their mean, as a percentage; their minimum and maximum of 0
            // and 1 say nothing.
            std::printf("  %-22s %9.3f%%\n", measure.label.c_str(), 100.0 * mean);
        } else {
            std::printf("  %-22s %10.3f %6d %6d\n", measure.label.c_str(), mean, measure.low,
                        measure.high);
        }
    }
    if (!csv) std::puts("");
    std::fflush(stdout);
}

int run_stats(int argc, char** argv) {
    SeedRangeArgs args;
    const Option options[] = {
        required(number("--count", "K", args.count, COUNT_RULE, "how many seeds per floor")),
        number("--seed", "N", args.seed, SEED_RULE, "the first seed (default 1)"),
        number("--floor", "F", args.floor, FLOOR_RULE, "only this floor number (1, 4, 7, ... 25)"),
        flag("--csv", args.csv, "comma-separated values: floor,measure,mean,min,max"),
    };
    // When parse_options hands back a status, the command ends there with it and no floor is
    // surveyed.
    if (const auto end = parse_options(stats_command(), options, argc, argv)) return *end;
    const std::optional<SeedRange> range = seed_range("stats", args);
    if (!range.has_value()) return EXIT_USAGE;
    std::vector<int> floors;
    // The floors are 1, then every FLOOR_STEP after it, below FLOOR_LIMIT. With --floor, only the
    // floor equal to it is kept.
    for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
        if (!args.floor.has_value() || *args.floor == floor) floors.push_back(floor);
    }
    Progress progress;
    progress.total = range->count * static_cast<long long>(floors.size());
    // step is at least 1 so that the modulo in survey_seeds never divides by zero. This gives
    // about 200 progress updates per run.
    progress.step = std::max(1LL, progress.total / 200);
    // In CSV mode the header is printed once, before the rows of all floors.
    if (args.csv) std::puts("floor,measure,mean,min,max");
    for (const int floor : floors) {
        const std::vector<Measure> measures = survey_seeds(floor, *range, progress);
        print_measures(floor, *range, args.csv, measures);
    }
    // A failed final flush means standard output could not be written, and the command then exits
    // with EXIT_CHECK_FAILED.
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_CHECK_FAILED;
}

}  // namespace

const Command& stats_command() {
    // A function-local static, built on the first call, so every caller gets the same Command.
    static const Command command{
        "stats",
        "generation statistics over many seeds",
        run_stats,
        "Generation statistics over K seeds from N (default 1), for each floor number\n"
        "(all nine by default, or only F), each floor laid out from dice freshly\n"
        "seeded as 'delve-lab floors' does: the mean, minimum and maximum of the\n"
        "monsters per letter, the items per kind, the room cells and the path\n"
        "lengths from the start to the stairs (the monster-free one over the floors\n"
        "that have one), how often the stairs stand next to the start, and how\n"
        "often no monster-free path exists. Long runs show their progress on\n"
        "standard error when it is a terminal.\n",
        "Exit status: 0; 1 when standard output cannot be written; 2 on a usage error.\n",
        "delve-lab stats --count 100000\n"
        "delve-lab stats --count 10000 --floor 25 --csv\n",
    };
    return command;
}

}  // namespace delve::lab
