/*
 * Turns game records into a run's figures, and prints them as text or CSV. Tally::add counts each
 * record into a Summary and three histograms (all scores, won scores, turns). Tally::summary then
 * copies those counts and works out the Wilson interval and the percentiles from the histograms,
 * so memory stays fixed however many games are added. summarize passes a whole vector through one
 * Tally. print_summary lays out a Summary with its RunHeading, and csv_header with csv_line give
 * one CSV row per game.
 */
#include "lab/report/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace delve::lab {

using bots::GameRecord;
using bots::Outcome;

Percentiles percentiles(std::vector<int> values) {
    Percentiles p;
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    auto rank = [&](int percent) {
        // Rank k is ceil(n * percent / 100) in integers. For example, with n = 10 and percent 25,
        // (250 + 99) / 100 = 3, so the third smallest value is taken.
        std::size_t k = (n * static_cast<std::size_t>(percent) + 99) / 100;  // ceil(q * n)
        if (k == 0) k = 1;
        return values[k - 1];
    };
    // Summing into a double keeps a large sum of ints from overflowing.
    const double total = std::accumulate(values.begin(), values.end(), 0.0);
    p.mean = total / static_cast<double>(n);
    p.p10 = rank(10);
    p.p25 = rank(25);
    p.median = rank(50);
    p.p75 = rank(75);
    p.p90 = rank(90);
    p.p99 = rank(99);
    p.max = values.back();
    return p;
}

Percentiles percentiles(const Histogram& counts) {
    Percentiles p;
    std::int64_t n = 0;
    double total = 0;
    // n is the total number of games and total is the score-weighted sum, so the mean matches the
    // vector overload's mean.
    for (const auto& [value, count] : counts) {
        n += count;
        total += static_cast<double>(value) * static_cast<double>(count);
    }
    if (n == 0) return p;
    p.mean = total / static_cast<double>(n);
    int* const fields[] = {&p.p10, &p.p25, &p.median, &p.p75, &p.p90, &p.p99};
    const std::int64_t percents[] = {10, 25, 50, 75, 90, 99};
    for (std::size_t i = 0; i < std::size(percents); ++i) {
        // This uses the same nearest rank as the vector overload. The map is walked in ascending
        // value order until the running count reaches the rank. For example, with {5: 2, 9: 3}, n
        // = 5 and the median rank is 3, so the count reaches 2 at 5 and 5 at 9, and the median is
        // 9.
        const std::int64_t rank = std::max<std::int64_t>(1, (n * percents[i] + 99) / 100);
        std::int64_t seen = 0;
        for (const auto& [value, count] : counts) {
            seen += count;
            if (seen >= rank) {
                *fields[i] = value;
                break;
            }
        }
    }
    // std::map keeps its keys sorted, so the last key is the largest value. The map is not empty
    // here because n > 0.
    p.max = counts.rbegin()->first;
    return p;
}

namespace {

constexpr std::size_t STALLED_SEEDS_SHOWN = 5;
constexpr int BAR_WIDTH = 40;

void wilson(std::int64_t wins, std::int64_t games, double& low, double& high) {
    if (games == 0) {
        low = high = 0;
        return;
    }
    // Z is the two-sided 95% normal quantile. For example, 0 wins in 10 games gives a centre of
    // about 0.139 and a half width of about 0.139, so the interval is 0 to about 0.278.
    constexpr double Z = 1.959963984540054;
    const auto n = static_cast<double>(games);
    const double p = static_cast<double>(wins) / n;
    const double z2 = Z * Z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = Z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    // The clamps keep both bounds inside [0, 1].
    low = std::max(0.0, centre - half);
    high = std::min(1.0, centre + half);
}

double percent(std::int64_t part, std::int64_t whole) {
    // A whole of zero gives 0% rather than dividing by zero.
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void print_percentiles(std::FILE* out, const char* label, const Percentiles& p) {
    std::fprintf(out,
                 "%-12s mean %.1f  p10 %d  p25 %d  median %d  p75 %d  p90 %d  p99 %d  max %d\n",
                 label, p.mean, p.p10, p.p25, p.median, p.p75, p.p90, p.p99, p.max);
}

}  // namespace

void Tally::add(const GameRecord& r) {
    const GameEnd& end = r.end;
    ++s_.games;
    // Scores and turns are counted for every game, whatever its outcome. won_scores_ is only
    // counted for wins.
    ++scores_[end.score];
    ++turns_[end.turns];
    switch (bots::outcome_of(end.ending)) {
        case Outcome::Won:
            ++s_.wins;
            ++won_scores_[end.score];
            break;
        case Outcome::Died:
            ++s_.deaths;
            ++s_.deaths_on[end.floor];
            // A starvation death has no killer, so it is counted apart from killed_by.
            if (end.ending == Ending::Starvation) {
                ++s_.starved;
            } else {
                ++s_.killed_by[end.killer];
            }
            break;
        case Outcome::Stalled:
            ++s_.stalled;
            // Stalls are counted per floor alongside deaths, so the floor chart shows both.
            ++s_.deaths_on[end.floor];
            // Only the first STALLED_SEEDS_SHOWN (5) stalled seeds are kept, in the order add was
            // called.
            if (s_.stalled_seeds.size() < STALLED_SEEDS_SHOWN) s_.stalled_seeds.push_back(r.seed);
            break;
    }
}

Summary Tally::summary() const {
    // Working on a copy leaves the tally untouched, so summary() can be called at any point and
    // called again.
    Summary s = s_;
    wilson(s.wins, s.games, s.win_low, s.win_high);
    s.score = percentiles(scores_);
    s.won_score = percentiles(won_scores_);
    s.turns = percentiles(turns_);
    return s;
}

Summary summarize(const std::vector<GameRecord>& results) {
    Tally tally;
    for (const GameRecord& r : results) tally.add(r);
    return tally.summary();
}

void print_summary(std::FILE* out, const Summary& s, const RunHeading& run) {
    std::fprintf(out, "bot %s, %lld games, seeds %u to %u", run.bot,
                 static_cast<long long>(s.games), run.first_seed, run.last_seed);
    if (run.seed_gaps > 0) {
        std::fprintf(out, " (%lld seeds between them missing)",
                     static_cast<long long>(run.seed_gaps));
    }
    std::fputs("\n", out);
    std::fprintf(out, "wins         %lld  %.2f%%  (95%% CI %.2f%% to %.2f%%)\n",
                 static_cast<long long>(s.wins), percent(s.wins, s.games), 100 * s.win_low,
                 100 * s.win_high);
    std::fprintf(out, "deaths       %lld  %.2f%%\n", static_cast<long long>(s.deaths),
                 percent(s.deaths, s.games));
    std::fprintf(out, "stalled      %lld", static_cast<long long>(s.stalled));
    if (!s.stalled_seeds.empty()) {
        std::fputs("  (seeds", out);
        for (const std::uint32_t seed : s.stalled_seeds) std::fprintf(out, " %u", seed);
        // The " ..." marks that more games stalled than seeds are listed.
        if (static_cast<std::int64_t>(s.stalled_seeds.size()) < s.stalled) std::fputs(" ...", out);
        std::fputs(")", out);
    }
    std::fputs("\n", out);

    std::fputs("\ndeaths by cause\n", out);
    std::fprintf(out, "  starvation   %lld\n", static_cast<long long>(s.starved));
    for (const auto& [letter, n] : s.killed_by) {
        std::fprintf(out, "  fight %c      %lld\n", letter, static_cast<long long>(n));
    }

    std::fputs("\ndeaths by floor\n", out);
    std::int64_t most = 0;
    for (const auto& entry : s.deaths_on) most = std::max(most, entry.second);
    // Every game floor below FLOOR_LIMIT gets a line. Floors missing from deaths_on show 0.
    for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
        const auto it = s.deaths_on.find(floor);
        const std::int64_t n = it == s.deaths_on.end() ? 0 : it->second;
        // Bars are scaled so the worst floor gets BAR_WIDTH marks. Rounding up gives any floor
        // with a death at least one mark. For example, with most = 80 and n = 3, (120 + 79) / 80 =
        // 2.
        const int bar = most == 0 ? 0 : static_cast<int>((n * BAR_WIDTH + most - 1) / most);
        std::fprintf(out, "  %2d | %-*s %lld\n", floor, BAR_WIDTH,
                     std::string(static_cast<std::size_t>(bar), '#').c_str(),
                     static_cast<long long>(n));
    }

    std::fputs("\n", out);
    print_percentiles(out, "score", s.score);
    print_percentiles(out, "score (won)", s.won_score);
    print_percentiles(out, "turns", s.turns);
    // A negative seconds value means the time is not known, so the speed line is left out.
    if (run.seconds < 0) return;
    // With zero seconds the rate prints as 0 rather than dividing by zero.
    std::fprintf(out, "\nspeed        %.0f games/s (%.2f s, %d jobs)\n",
                 run.seconds > 0 ? static_cast<double>(s.games) / run.seconds : 0.0, run.seconds,
                 run.jobs);
}

const char* csv_header() {
    return "seed,bot,outcome,floor,cause,killer,score,turns,life,energy\n";
}

std::string csv_line(const GameRecord& r, const char* bot) {
    char line[160];
    const GameEnd& end = r.end;
    // The killer letter becomes a one-character string for %s.
    const char killer[2] = {end.killer, '\0'};
    std::snprintf(line, sizeof line, "%u,%s,%s,%d,%s,%s,%d,%d,%d,%d\n", r.seed, bot,
                  bots::outcome_name(bots::outcome_of(end.ending)), end.floor,
                  bots::cause_name(end.ending), killer, end.score, end.turns, end.life, end.energy);
    return line;
}

}  // namespace delve::lab
