// Kept games are recordings that replay to the outcome, score and turns of
// their CSV lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/io.h"
#include "recording/replay.h"
#include "support/run_program.h"
#include "support/scripted_game.h"

namespace delve::bots {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> read_csv(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) fields.push_back(field);
        // getline gives no field after a final comma, so an empty last field is added here; for
        // example "a,b," yields three fields rather than two.
        if (line.back() == ',') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// A path under the system temporary directory, named with the process id so that separate test
// processes don't share it; whatever an earlier run left there is removed, and the directory
// itself is not created here.
fs::path scratch(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("delve_sim_keep_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// Runs the lab program at DELVE_LAB with these arguments and returns only its exit status.
int run_lab(const std::string& args) {
    return testing::run_program(DELVE_LAB, args).status;
}

// Each bot plays 40 seeded games on two jobs and keeps one recording per game. Every CSV line is
// then checked two ways: by replaying its recording against the game, and by playing the game
// again from the recorded keys alone.
TEST(Keep, RecordingsReplayToTheirCsvLines) {
    for (const char* bot : {"planner", "runner", "scorer"}) {
        SCOPED_TRACE(bot);
        const fs::path dir = scratch(bot);
        // The CSV sits beside the directory, at the directory's path with .csv appended, so
        // removing the directory does not remove it.
        const fs::path csv = dir.string() + ".csv";
        ASSERT_EQ(
            run_lab(std::string("sim --bot ") + bot + " --games 40 --seed 901 --jobs 2 --keep " +
                    dir.string() + " --csv " + csv.string()),
            0);
        const auto rows = read_csv(csv);
        ASSERT_EQ(rows.size(), 40u);
        int deaths = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row[0]);
            // The columns read below are the seed at 0, the outcome at 2, the cause of death at 4,
            // the score at 6 and the turns at 7.
            ASSERT_EQ(row.size(), 10u);
            Recording recording;
            std::string error;
            ASSERT_EQ(load_recording((dir / (row[0] + ".rec")).string(), recording, error),
                      LoadResult::Loaded)
                << error;
            // Each recording file is named by its seed, so the seed stored inside must match the
            // name.
            EXPECT_EQ(std::to_string(recording.seed), row[0]);
            EXPECT_TRUE(recording.finished);

            // In step with the game on every turn, to its end.
            const ReplayReport report = replay_recording(recording, ReplayHooks{});
            EXPECT_TRUE(report.ended);
            EXPECT_EQ(report.out_of_sync_turn, 0) << report.difference;

            // Played again from its keys: the same outcome, score and turns.
            testing::ScriptedGame replayed(recording.keys);
            const GameResult game = replayed.run(recording.seed);
            const int turns = replayed.turns;
            const int score = replayed.state.score;  // a fatal turn changes no score
            const std::string& output = replayed.output;
            EXPECT_EQ(replayed.keys_read(), recording.keys.size());
            // A win must end with a score line whose number is the CSV score, e.g. "your score:"
            // followed by row[6].
            if (row[2] == "won") {
                EXPECT_EQ(game.end.ending, Ending::Victory);
                EXPECT_EQ(std::to_string(turns), row[7]);
                EXPECT_EQ(output.substr(output.rfind("your score:")), "your score:" + row[6]);
            } else {
                ASSERT_EQ(row[2], "died");
                ++deaths;
                EXPECT_TRUE(is_death(game.end.ending));
                // A killer of 0 stands for starvation; any other killer stands for a fight.
                EXPECT_EQ(game.end.killer == 0 ? "starvation" : "fight", row[4]);
                EXPECT_EQ(std::to_string(turns + 1), row[7]);  // the fatal move is a turn too
                EXPECT_EQ(output.substr(output.size() - 9), "you died\n");
            }
            EXPECT_EQ(std::to_string(score), row[6]);
        }
        fs::remove_all(dir);
        fs::remove(csv);
    }
}

// With --keep-only died, a recording exists exactly when its CSV line says died. Requiring at
// least one death keeps the test from passing on a run where no recordings were kept.
TEST(Keep, OnlyTheAskedOutcomeIsKept) {
    const fs::path dir = scratch("died");
    const fs::path csv = dir.string() + ".csv";
    ASSERT_EQ(run_lab("sim --bot scorer --games 60 --seed 1 --keep " + dir.string() +
                      " --keep-only died --csv " + csv.string()),
              0);
    int died = 0;
    for (const auto& row : read_csv(csv)) {
        const bool kept = fs::exists(dir / (row[0] + ".rec"));
        EXPECT_EQ(kept, row[2] == "died") << row[0];
        died += row[2] == "died";
    }
    EXPECT_GT(died, 0);
    fs::remove_all(dir);
    fs::remove(csv);
}

// The --keep path names an existing plain file, so it cannot be used as a directory.
TEST(Keep, AnUnusableDirectoryFails) {
    const fs::path file = scratch("file");
    std::ofstream(file.string()) << "not a directory";
    EXPECT_EQ(run_lab("sim --games 2 --keep " + file.string()), 5);  // a file failed
    fs::remove(file);
}

}  // namespace
}  // namespace delve::bots
