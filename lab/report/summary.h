// The figures of a run: wins, deaths by cause and floor, score and turn
// percentiles; and the CSV with one line per game.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bots/play.h"

namespace delve::lab {

struct Percentiles {
    double mean = 0;
    int p10 = 0, p25 = 0, median = 0, p75 = 0, p90 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles: the value at rank ceil(q * n) of the sorted values.
Percentiles percentiles(std::vector<int> values);

// How often each value came; the same percentiles from it, in memory that
// does not grow with the number of games.
using Histogram = std::map<int, std::int64_t>;
Percentiles percentiles(const Histogram& counts);

struct Summary {
    std::int64_t games = 0;
    std::int64_t wins = 0;
    std::int64_t deaths = 0;
    std::int64_t stalled = 0;
    double win_low = 0;  // 95% confidence interval of the win rate (Wilson)
    double win_high = 0;
    std::int64_t starved = 0;
    std::map<char, std::int64_t> killed_by;    // fight deaths by monster letter
    std::map<int, std::int64_t> deaths_on;     // deaths and stalls by floor
    std::vector<std::uint32_t> stalled_seeds;  // the first few, to look at
    Percentiles score;                         // all games
    Percentiles won_score;                     // won games only
    Percentiles turns;
};

// Takes results one at a time, in seed order, and sums them up.
class Tally {
  public:
    void add(const bots::GameRecord& r);
    Summary summary() const;
    // How often each score and each number of turns came, for charts.
    const Histogram& score_counts() const { return scores_; }
    const Histogram& turn_counts() const { return turns_; }

  private:
    Summary s_;
    Histogram scores_;
    Histogram won_scores_;
    Histogram turns_;
};

Summary summarize(const std::vector<bots::GameRecord>& results);

// What the summary says about the run besides its figures.
struct RunHeading {
    const char* bot = "";
    std::uint32_t first_seed = 0;  // the seeds run from it, wrapping at 2^32
    std::uint32_t last_seed = 0;
    std::int64_t seed_gaps = 0;  // seeds between them that no game had
    double seconds = -1;         // spent playing; negative when not known
    int jobs = 0;
};

// The summary as text; the speed line only when the seconds are known.
void print_summary(std::FILE* out, const Summary& s, const RunHeading& run);

const char* csv_header();
// One CSV line, with its line end.
std::string csv_line(const bots::GameRecord& r, const char* bot);

}  // namespace delve::lab
