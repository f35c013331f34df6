// delve-lab sim as a command: its summary, its CSV, its threads, its file
// errors. Its usage errors and help are in tests/lab/cli_cases.py, with every
// other command's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lab/report/summary.h"
#include "support/run_program.h"

namespace delve::lab {
namespace {

using LabRun = testing::ProgramRun;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_path(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    // The path uses TMPDIR, or /tmp when it is unset. Adding gtest's random seed and the test's
    // name keeps tests with different names or seeds on different files.
    return std::string(dir != nullptr ? dir : "/tmp") + "/delve_sim_test_" + name + "_" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs delve-lab with the arguments, words separated by spaces.
LabRun lab(const std::string& args) {
    // `run_program` runs the binary named by DELVE_LAB with these arguments and returns its exit
    // status, standard output and standard error.
    return testing::run_program(DELVE_LAB, args);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The number after `label` on the summary line that starts with it.
long long figure(const std::string& summary, const std::string& line_start,
                 const std::string& label) {
    for (const std::string& line : split(summary, '\n')) {
        // Only lines that begin with `line_start` count. Of those, the first that also contains
        // `label` gives the number right after it. For example, "deaths 37" with label "deaths"
        // gives 37, since `stoll` skips the space.
        if (line.rfind(line_start, 0) != 0) continue;
        const std::size_t at = line.find(label);
        if (at == std::string::npos) continue;
        return std::stoll(line.substr(at + label.size()));
    }
    ADD_FAILURE() << "no '" << line_start << "' line with '" << label << "' in:\n" << summary;
    // The -1 follows a failure already added, so the caller's comparison fails as well.
    return -1;
}

TEST(SimCommand, SummaryAgreesWithTheCsv) {
    const std::string csv_path = temp_path("csv");
    const LabRun run = lab("sim --bot scorer --games 400 --seed 77 --jobs 2 --csv " + csv_path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress bar: standard error is no terminal here
    const std::vector<std::string> lines = split(read_file(csv_path), '\n');
    std::remove(csv_path.c_str());
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines[0] + "\n", csv_header());

    long long wins = 0;
    long long deaths = 0;
    long long starved = 0;
    std::map<std::string, long long> killed_by;
    std::map<int, long long> deaths_on;
    std::vector<int> scores;
    std::vector<int> won_scores;
    std::vector<int> turns;
    // Columns as read here: 0 seed, 1 bot, 2 won or died, 3 floor of death, 4 cause, 5 killer, 6
    // score, 7 turns. Row i must have seed 77 + i - 1, so rows stay in seed order even with two
    // jobs.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        ASSERT_EQ(f.size(), 10u) << lines[i];
        EXPECT_EQ(std::stoul(f[0]), 77 + i - 1);
        EXPECT_EQ(f[1], "scorer");
        scores.push_back(std::stoi(f[6]));
        turns.push_back(std::stoi(f[7]));
        if (f[2] == "won") {
            ++wins;
            won_scores.push_back(std::stoi(f[6]));
        } else {
            ASSERT_EQ(f[2], "died");
            ++deaths;
            ++deaths_on[std::stoi(f[3])];
            if (f[4] == "starvation") {
                ++starved;
            } else {
                EXPECT_EQ(f[4], "fight");
                ++killed_by[f[5]];
            }
        }
    }
    const std::string& s = run.out;
    // The number after the first ", " on the "bot scorer" line is the game count.
    EXPECT_EQ(figure(s, "bot scorer", ", "), 400);
    EXPECT_EQ(figure(s, "wins", "wins"), wins);
    EXPECT_EQ(figure(s, "deaths", "deaths"), deaths);
    EXPECT_EQ(figure(s, "stalled", "stalled"), 0);
    EXPECT_EQ(figure(s, "  starvation", "starvation"), starved);
    for (const auto& [letter, n] : killed_by) EXPECT_EQ(figure(s, "  fight " + letter, letter), n);
    // Floors 1, 4, ... 25 are sampled. Floor 4 gives the row start "   4 |", and the last
    // space-separated field of that row is its death count. A floor where nobody died compares
    // with a map default of 0.
    for (int floor = 1; floor <= 25; floor += 3) {
        char start[8];
        std::snprintf(start, sizeof start, "  %2d |", floor);
        const std::string line = split(s.substr(s.find(start)), '\n')[0];
        const long long n = std::stoll(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(n, deaths_on[floor]) << line;
    }
    // The same `percentiles` function is applied to the CSV's figures, so the summary's figures
    // must come from the same data.
    const Percentiles score = percentiles(scores);
    const Percentiles won = percentiles(won_scores);
    const Percentiles turn = percentiles(turns);
    EXPECT_EQ(figure(s, "score  ", "median "), score.median);
    EXPECT_EQ(figure(s, "score  ", "p90 "), score.p90);
    EXPECT_EQ(figure(s, "score  ", "max "), score.max);
    EXPECT_EQ(figure(s, "score (won)", "median "), won.median);
    EXPECT_EQ(figure(s, "score (won)", "p10 "), won.p10);
    EXPECT_EQ(figure(s, "turns", "median "), turn.median);
    EXPECT_EQ(figure(s, "turns", "p99 "), turn.p99);
    char mean[32];
    // One decimal and a trailing space: a mean of 12.25 is written "mean 12.2 " or "mean 12.3 ",
    // as printf rounds it, and must appear exactly so.
    std::snprintf(mean, sizeof mean, "mean %.1f ", score.mean);
    EXPECT_NE(s.find(mean), std::string::npos) << mean;
}

TEST(SimCommand, ThreadsChangeNeitherTheCsvNorTheFigures) {
    const std::string one_csv = temp_path("one");
    const std::string two_csv = temp_path("two");
    const LabRun one = lab("sim --games 500 --seed 9 --jobs 1 --csv " + one_csv);
    const LabRun two = lab("sim --games 500 --seed 9 --jobs 2 --csv " + two_csv);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    const std::string a = read_file(one_csv);
    const std::string b = read_file(two_csv);
    std::remove(one_csv.c_str());
    std::remove(two_csv.c_str());
    EXPECT_EQ(split(a, '\n').size(), 501u);
    EXPECT_EQ(a, b);
    // Everything but the speed line is the same.
    auto figures = [](const std::string& out) { return out.substr(0, out.find("\nspeed")); };
    EXPECT_EQ(figures(one.out), figures(two.out));
    // Apart from the speed figures, only the reported job count tells the two runs apart.
    EXPECT_NE(one.out.find("1 jobs"), std::string::npos);
    EXPECT_NE(two.out.find("2 jobs"), std::string::npos);
}

TEST(SimCommand, AnUnwritableCsvFailsBeforeTheRun) {
    const LabRun run = lab("sim --games 3 --csv /nonexistent-dir/x.csv");
    EXPECT_EQ(run.status, 5);  // a file failed
    // Nothing on standard output shows that no games were run before the CSV failed.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "delve-lab sim: cannot create '/nonexistent-dir/x.csv': No such file or directory\n");
}

}  // namespace
}  // namespace delve::lab
