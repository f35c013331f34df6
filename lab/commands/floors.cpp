// delve-lab floors: what the floor generator lays out, seed by seed.
#include <cstdio>
#include <string>

#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "lab/survey/floor_survey.h"
#include "lab/survey/seed_range.h"

namespace delve::lab {

// Declared ahead so that run_floors, defined before it, can name the command in its messages and
// pass it to the option and range parsers.
const Command& floors_command();

namespace {

// Gives the word "none" when no path was found (the NO_PATH value), and the decimal length
// otherwise, so a length of 12 prints as "12". The map view and the CSV both use it, so a CSV path
// column can hold the word none.
std::string path_text(int length) {
    return length == NO_PATH ? "none" : std::to_string(length);
}

// Prints one seed's floor: a heading, the map rows, then the summary on one line followed by a
// blank line.
void print_floor(std::uint32_t seed, int floor, GameState& g, const FloorSurvey& survey) {
    std::printf("seed %lu, floor %d\n", static_cast<unsigned long>(seed), floor);
    cell(g, START_X, START_Y) = PLAYER;
    // "%.*s" prints exactly MAP_COLS characters of each row, so a row needs no terminating zero.
    for (const auto& row : g.map) std::printf("%.*s\n", MAP_COLS, row);
    cell(g, START_X, START_Y) = FLOOR;
    std::printf("monsters %d (", survey.monster_total);
    const char* separator = "";
    // Letters with no monsters are skipped, and the separator is empty until one letter has been
    // printed. So counts of 2 for letter 0 and 1 for letter 2 print as "MONSTER_FIRST=2
    // MONSTER_FIRST+2=1", with no stray space.
    for (int letter = 0; letter < LETTER_COUNT; ++letter) {
        const int count = survey.monsters[static_cast<std::size_t>(letter)];
        if (count == 0) continue;
        std::printf("%s%c=%d", separator, MONSTER_FIRST + letter, count);
        separator = " ";
    }
    std::printf("), items %d (", survey.item_total);
    // Unlike the monsters, every item kind is printed, even with a count of 0, so this part always
    // has the same shape.
    for (std::size_t kind = 0; kind < ITEM_KINDS; ++kind) {
        std::printf("%s%c=%d", kind == 0 ? "" : " ", ITEM_GLYPHS[kind], survey.items[kind]);
    }
    std::printf("), room cells %d, stairs %d,%d, path %s, safe path %s\n\n", survey.room_cells,
                survey.stairs_x, survey.stairs_y, path_text(survey.path).c_str(),
                path_text(survey.safe_path).c_str());
}

// The columns must match print_csv_row one for one: one per monster letter and one per item name,
// in the same order as the survey's arrays.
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
    // Whole arrays are written, zero counts included, so every row has as many fields as the
    // header.
    for (const int count : survey.monsters) std::printf(",%d", count);
    std::printf(",%d", survey.item_total);
    for (const int count : survey.items) std::printf(",%d", count);
    std::printf(",%d,%d,%d,%s,%s\n", survey.room_cells, survey.stairs_x, survey.stairs_y,
                path_text(survey.path).c_str(), path_text(survey.safe_path).c_str());
}

// Lays out and surveys one floor per seed, reusing one GameState, and prints either a map and
// summary or a CSV row for each.
int run_floors(int argc, char** argv) {
    SeedRangeArgs args;
    const Option options[] = {
        required(number("--seed", "N", args.seed, SEED_RULE, "the first seed (0 to 4294967295)")),
        number("--count", "K", args.count, COUNT_RULE, "how many seeds, N to N+K-1 (default 1)"),
        number("--floor", "F", args.floor, FLOOR_RULE, "the floor number (default 1)"),
        flag("--csv", args.csv, "one line of comma-separated values per seed, and no maps"),
    };
    // A value here is the status to end with at once, for example after help or a bad option.
    if (const auto end = parse_options(floors_command(), options, argc, argv)) return *end;
    const std::optional<SeedRange> range = seed_range(floors_command(), args);
    // With no usable range there is nothing to lay out, so the command ends with a usage status.
    if (!range.has_value()) return EXIT_USAGE;
    const int floor = static_cast<int>(args.floor.value_or(1));
    GameState g;
    if (args.csv) print_csv_header();
    // Seeds go in order: first, first+1, and so on, up to first+count-1.
    for (long long i = 0; i < range->count; ++i) {
        const auto seed = static_cast<std::uint32_t>(range->first + i);
        lay_out_floor(g, seed, floor);
        const FloorSurvey survey = survey_floor(g);
        if (args.csv) {
            print_csv_row(seed, floor, survey);
        } else {
            print_floor(seed, floor, g, survey);
        }
        if (std::ferror(stdout) != 0) break;  // no use laying out what cannot be shown
    }
    // Standard output is flushed and checked once more, and the status it gives is the command's.
    // FLOORS_EXITS lists that status for the help.
    return finish_standard_output(&floors_command());
}

constexpr ExitNote FLOORS_EXITS[] = {
    {EXIT_OK},
    {EXIT_USAGE},
    {EXIT_FILE, "standard output cannot be written"},
};

}  // namespace

// The command is built once, on the first call, and the same object is returned every time after
// that.
const Command& floors_command() {
    static const Command command{
        .name = "floors",
        .summary = "show the floors the generator lays out for a range of seeds",
        .run = run_floors,
        .description =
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
            "fresh from the seed.\n",
        .exit_statuses = FLOORS_EXITS,
        .examples =
            "delve-lab floors --seed 123 --count 3 --floor 25\n"
            "delve-lab floors --seed 1 --count 1000 --csv > floors.csv\n",
    };
    return command;
}

}  // namespace delve::lab
