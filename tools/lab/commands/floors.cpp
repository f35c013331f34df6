// delve-lab floors and stats: what the floor generator lays out, seed by
// seed, and in numbers over many seeds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lab/cli/command.h"
#include "lab/survey/floor_survey.h"
#include "platform/console.h"


namespace delve::lab {

namespace {

const char FLOORS_HELP[] =
    "Usage: delve-lab floors --seed N [--count K] [--floor F] [--csv]\n"
    "\n"
    "For each of K seeds from N, lays out floor F (1, 4, 7, ... 25; default 1)\n"
    "from dice freshly seeded with that seed, and prints the map as the floor's\n"
    "first screen shows it and a summary: the monsters by letter, the items by\n"
    "kind, the room cells, the stairs' cell (column,row), and the length of the\n"
    "shortest eight-way path from the start to the stairs through any passable\n"
    "cell, and of the shortest one around every monster (or \"none\").\n"
    "\n"
    "For floor 1 this is exactly the first floor of the game with that seed.\n"
    "Later floors of a real game depend on the turns played before them, so\n"
    "floor F here is what a game would meet only if it reached F with the dice\n"
    "fresh from the seed.\n"
    "\n"
    "  --seed N    the first seed (0 to 4294967295)\n"
    "  --count K   how many seeds, N to N+K-1 (default 1)\n"
    "  --floor F   the floor number (default 1)\n"
    "  --csv       one line of comma-separated values per seed, and no maps\n"
    "\n"
    "Example:\n"
    "  delve-lab floors --seed 123 --count 3 --floor 25\n";

const char STATS_HELP[] =
    "Usage: delve-lab stats --count K [--seed N] [--floor F] [--csv]\n"
    "\n"
    "Generation statistics over K seeds from N (default 1), for each floor number\n"
    "(all nine by default, or only F), each floor laid out from dice freshly\n"
    "seeded as 'delve-lab floors' does: the mean, minimum and maximum of the\n"
    "monsters per letter, the items per kind, the room cells and the path\n"
    "lengths from the start to the stairs (the monster-free one over the floors\n"
    "that have one), how often the stairs stand next to the start, and how\n"
    "often no monster-free path exists. Long runs show their progress on\n"
    "standard error when it is a terminal.\n"
    "\n"
    "  --count K   how many seeds per floor\n"
    "  --seed N    the first seed (default 1)\n"
    "  --floor F   only this floor number (1, 4, 7, ... 25)\n"
    "  --csv       comma-separated values: floor,measure,mean,min,max\n"
    "\n"
    "Example:\n"
    "  delve-lab stats --count 100000\n";

// The highest seed. The count and range checks in parse_range are built on it.
constexpr long long SEED_LIMIT = 0xFFFFFFFFLL;
// Indexed by the same kind as ITEM_GLYPHS and the survey's item counts, so a name, a glyph and a
// count of one kind share an index.
const char ITEM_NAMES[ITEM_KINDS][8] = {"bang", "paren", "amp", "colon"};

// The option texts stay null unless given, which is how floors tells that --seed is missing and
// stats that --count is. first_seed's default of 1 only matters to stats, since floors demands a
// seed.
struct RangeOptions {
    const char* seed = nullptr;
    const char* count = nullptr;
    const char* floor = nullptr;
    bool csv = false;
    std::uint32_t first_seed = 1;
    long long seeds = 1;
    int floor_number = 0;  // 0: every floor
};

// Parses the options floors and stats share; returns -1 when the command
// should go on, else the exit status to end with.
int parse_range(const char* command, const char* help, int argc, char** argv,
                RangeOptions& options) {
    // Options may come in any order; their texts are only checked after the loop.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help ends the command at once with success. Arguments after it are not looked at.
        if (is_help(arg)) {
            std::fputs(help, stdout);
            return EXIT_OK;
        }
        if (std::strcmp(arg, "--csv") == 0) {
            options.csv = true;
            continue;
        }
        bool known = false;
        // Each option takes its value either as the next argument ("--seed 5") or after an equals
        // sign ("--seed=5"). Giving an option twice keeps the last value.
        for (const auto& [name, target] :
             {std::pair{"--seed", &options.seed}, std::pair{"--count", &options.count},
              std::pair{"--floor", &options.floor}}) {
            const std::size_t length = std::strlen(name);
            if (std::strcmp(arg, name) == 0) {
                // An option that ends the command line with no value is a usage error.
                if (i + 1 >= argc) return usage_error(command, "%s needs a number", name);
                *target = argv[++i];
                known = true;
            } else if (std::strncmp(arg, name, length) == 0 && arg[length] == '=') {
                *target = arg + length + 1;
                known = true;
            }
            // Stop at the first name that matched, so the same argument cannot be taken twice.
            if (known) break;
        }
        if (!known) return usage_error(command, "unexpected argument '%s'", arg);
    }
    if (options.seed != nullptr && !parse_seed(options.seed, options.first_seed)) {
        return usage_error(command, "'%s' is not a seed: give a whole number from 0 to 4294967295",
                           options.seed);
    }
    // The upper bound, SEED_LIMIT + 1, lets a count cover every seed from 0.
    if (options.count != nullptr && !parse_count(options.count, 1, SEED_LIMIT + 1, options.seeds)) {
        return usage_error(command, "'%s' is not a count: give a whole number from 1 up",
                           options.count);
    }
    // The sum is done in long long, so it does not wrap. For example, a first seed of 4294967290
    // with a count of 10 reaches 4294967299 and is refused.
    if (options.first_seed + options.seeds - 1 > SEED_LIMIT) {
        return usage_error(command, "seeds go up to 4294967295: %lld seeds from %lu are too many",
                           options.seeds, static_cast<unsigned long>(options.first_seed));
    }
    if (options.floor != nullptr) {
        long long floor = 0;
        // The number must be a whole number in range, and it must also be one of the game's
        // floors, so 2 fails even though it lies within the bounds.
        if (!parse_count(options.floor, 1, FLOOR_LIMIT, floor) ||
            !is_game_floor(static_cast<int>(floor))) {
            return usage_error(command,
                               "'%s' is not a floor: give 1, 4, 7, 10, 13, 16, 19, 22 or 25",
                               options.floor);
        }
        options.floor_number = static_cast<int>(floor);
    }
    return -1;
}

// NO_PATH prints as "none" both in the text summary and in the CSV columns.
std::string path_text(int length) {
    return length == NO_PATH ? "none" : std::to_string(length);
}

// Prints one seed's map and its summary line, then a blank line.
void print_floor(std::uint32_t seed, int floor, GameState& g, const FloorSurvey& survey) {
    std::printf("seed %lu, floor %d\n", static_cast<unsigned long>(seed), floor);
    // The player's glyph goes on the start cell only while the rows are printed. The cell is set
    // back to FLOOR afterwards, so the survey's map is not left changed.
    cell(g, START_X, START_Y) = PLAYER;
    // The precision limits each row to MAP_COLS characters, so the rows need no terminating null.
    for (const auto& row : g.map) std::printf("%.*s\n", MAP_COLS, row);
    cell(g, START_X, START_Y) = FLOOR;
    std::printf("monsters %d (", survey.monster_total);
    const char* separator = "";
    for (int letter = 0; letter < LETTER_COUNT; ++letter) {
        const int count = survey.monsters[static_cast<std::size_t>(letter)];
        // Letters with no monsters are left out of the text summary. Every item kind is printed,
        // even with a count of 0.
        if (count == 0) continue;
        std::printf("%s%c=%d", separator, MONSTER_FIRST + letter, count);
        separator = " ";
    }
    std::printf("), items %d (", survey.item_total);
    for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
        std::printf("%s%c=%d", kind == 0 ? "" : " ", ITEM_GLYPHS[kind], survey.items[kind]);
    }
    std::printf("), room cells %d, stairs %d,%d, path %s, safe path %s\n\n", survey.room_cells,
                survey.stairs_x, survey.stairs_y, path_text(survey.path).c_str(),
                path_text(survey.safe_path).c_str());
}

// The columns must follow the order in which print_csv_row writes the values.
void print_csv_header() {
    std::fputs("seed,floor,monsters", stdout);
    for (int letter = 0; letter < LETTER_COUNT; ++letter) {
        std::printf(",%c", MONSTER_FIRST + letter);
    }
    std::fputs(",items", stdout);
    for (const char* name : ITEM_NAMES) std::printf(",%s", name);
    std::fputs(",room_cells,stairs_x,stairs_y,path,safe_path\n", stdout);
}

void print_csv_row(std::uint32_t seed, int floor, const FloorSurvey& survey) {
    std::printf("%lu,%d,%d", static_cast<unsigned long>(seed), floor, survey.monster_total);
    // Every entry of survey.monsters is written, zeros included, so each row has the same number
    // of fields.
    for (const int count : survey.monsters) std::printf(",%d", count);
    std::printf(",%d", survey.item_total);
    for (const int count : survey.items) std::printf(",%d", count);
    std::printf(",%d,%d,%d,%s,%s\n", survey.room_cells, survey.stairs_x, survey.stairs_y,
                path_text(survey.path).c_str(), path_text(survey.safe_path).c_str());
}

// Mean, minimum and maximum of one measure.
struct Tally {
    const char* name = "";
    std::string label;  // as the text table shows it
    double sum = 0;
    long long samples = 0;
    int low = 0;
    int high = 0;
    // A rate tally is fed 1 or 0 per seed, so its mean is the fraction of seeds where the measure
    // held.
    bool rate = false;  // a yes/no measure: its mean is a frequency

    void add(int value) {
        if (samples == 0 || value < low) low = value;
        if (samples == 0 || value > high) high = value;
        sum += value;
        ++samples;
    }
};

}  // namespace

// Lays out and prints one floor for each seed in the range, as a map and summary or as CSV rows.
// It returns 1 only when the output cannot be flushed.
int floors_command(int argc, char** argv) {
    RangeOptions options;
    const int status = parse_range("floors", FLOORS_HELP, argc, argv, options);
    if (status >= 0) return status;
    if (options.seed == nullptr) return usage_error("floors", "a first seed is needed: --seed N");
    // Without --floor, floors shows floor 1.
    const int floor = options.floor_number == 0 ? 1 : options.floor_number;
    GameState g;
    if (options.csv) print_csv_header();
    for (long long i = 0; i < options.seeds; ++i) {
        // The check in parse_range keeps first_seed + i within 32 bits, so the cast loses nothing.
        const auto seed = static_cast<std::uint32_t>(options.first_seed + i);
        lay_out_floor(g, seed, floor);
        const FloorSurvey survey = survey_floor(g);
        if (options.csv) {
            print_csv_row(seed, floor, survey);
        } else {
            print_floor(seed, floor, g, survey);
        }
    }
    // A failed flush, such as a write error on the output, is reported as status 1, not success.
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_CHECK_FAILED;
}

// Tallies each measure over the seed range, floor by floor, and prints one table or block of CSV
// lines per floor.
int stats_command(int argc, char** argv) {
    RangeOptions options;
    const int status = parse_range("stats", STATS_HELP, argc, argv, options);
    if (status >= 0) return status;
    if (options.count == nullptr) {
        return usage_error("stats", "how many seeds? --count K is needed");
    }
    std::vector<int> floors;
    // Without --floor, every game floor from 1 up to FLOOR_LIMIT, in steps of FLOOR_STEP, is
    // surveyed.
    for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
        if (options.floor_number == 0 || options.floor_number == floor) floors.push_back(floor);
    }
    const bool progress = platform::stderr_is_terminal();
    const long long total = options.seeds * static_cast<long long>(floors.size());
    // This gives about 200 progress updates per run. For example, 100000 seeds on 9 floors makes
    // 900000 layouts and a step of 4500. Under 200 layouts, the step is 1.
    const long long progress_step = std::max(1LL, total / 200);
    long long done = 0;
    // The CSV header is printed once, before the rows of every floor.
    if (options.csv) std::puts("floor,measure,mean,min,max");
    GameState g;
    for (const int floor : floors) {
        // The letters this floor can hold: 'A' to 'A' + floor.
        const int letters = std::min(floor + 1, LETTER_COUNT);
        // The tallies are pushed in exactly the order in which the loop below feeds them by index
        // t. Adding, removing or moving one here means doing the same there.
        std::vector<Tally> tallies;
        tallies.push_back({"monsters", "monsters"});
        for (int letter = 0; letter < letters; ++letter) {
            tallies.push_back({"", std::string(1, static_cast<char>(MONSTER_FIRST + letter))});
        }
        tallies.push_back({"items", "items"});
        for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
            tallies.push_back({ITEM_NAMES[kind], std::string(1, ITEM_GLYPHS[kind])});
        }
        tallies.push_back({"room_cells", "room cells"});
        tallies.push_back({"path", "path"});
        tallies.push_back({"safe_path", "safe path"});
        tallies.push_back({"stairs_next_to_start", "stairs next to start"});
        tallies.back().rate = true;
        tallies.push_back({"no_safe_path", "no safe path"});
        tallies.back().rate = true;

        for (long long i = 0; i < options.seeds; ++i) {
            const auto seed = static_cast<std::uint32_t>(options.first_seed + i);
            lay_out_floor(g, seed, floor);
            const FloorSurvey survey = survey_floor(g);
            std::size_t t = 0;
            tallies[t++].add(survey.monster_total);
            for (int letter = 0; letter < letters; ++letter) {
                tallies[t++].add(survey.monsters[static_cast<std::size_t>(letter)]);
            }
            tallies[t++].add(survey.item_total);
            for (const int count : survey.items) tallies[t++].add(count);
            tallies[t++].add(survey.room_cells);
            tallies[t++].add(survey.path);
            // A floor with no monster-free path adds nothing to the safe path tally, so its mean
            // covers only the floors that have one.
            if (survey.safe_path != NO_PATH) {
                tallies[t].add(survey.safe_path);
            }
            // t still moves past the safe path tally, so the tallies after it stay aligned.
            ++t;
            tallies[t++].add(survey.stairs_next_to_start ? 1 : 0);
            tallies[t++].add(survey.safe_path == NO_PATH ? 1 : 0);
            // done is only counted when progress is shown, because the && skips the increment
            // otherwise. Nothing else reads it.
            if (progress && ++done % progress_step == 0) {
                // The percentage is over all floors, in whole numbers: 4500 of 900000 layouts
                // shows 0%.
                std::fprintf(stderr, "\rstats: floor %d, %lld%% of all floors", floor,
                             done * 100 / total);
            }
        }
        // The carriage return and the erase-to-end-of-line escape clear the progress text before
        // the table is printed.
        if (progress) std::fputs("\r\x1b[K", stderr);  // the progress line gives way to the table
        if (!options.csv) {
            std::printf("floor %d: %lld seeds from %lu\n", floor, options.seeds,
                        static_cast<unsigned long>(options.first_seed));
            std::printf("  %-22s %10s %6s %6s\n", "measure", "mean", "min", "max");
        }
        for (Tally& tally : tallies) {
            // The letter tallies have no name of their own, so their CSV name is built from the
            // label, as in "monster_A".
            const std::string name = *tally.name != '\0' ? tally.name : "monster_" + tally.label;
            // Every tally gets one value per seed except safe path. So only safe path can be
            // empty, when no seed's floor has a monster-free path, and it prints empty CSV fields
            // or "-".
            const double mean =
                tally.samples == 0 ? 0.0 : tally.sum / static_cast<double>(tally.samples);
            if (options.csv) {
                if (tally.samples == 0) {
                    std::printf("%d,%s,,,\n", floor, name.c_str());
                } else {
                    std::printf("%d,%s,%.6f,%d,%d\n", floor, name.c_str(), mean, tally.low,
                                tally.high);
                }
            } else if (tally.samples == 0) {
                std::printf("  %-22s %10s\n", tally.label.c_str(), "-");
            } else if (tally.rate) {
                // A rate prints as a percentage: 37 of 1000 seeds gives a mean of 0.037, shown as
                // 3.700%.
                std::printf("  %-22s %9.3f%%\n", tally.label.c_str(), 100.0 * mean);
            } else {
                std::printf("  %-22s %10.3f %6d %6d\n", tally.label.c_str(), mean, tally.low,
                            tally.high);
            }
        }
        if (!options.csv) std::puts("");
        // Flushing after each floor shows its table as soon as it is done, while later floors are
        // still running.
        std::fflush(stdout);
    }
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_CHECK_FAILED;
}

}  // namespace delve::lab
