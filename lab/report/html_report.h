// Self-contained HTML reports: one page with its data as JSON, the charting
// library (uPlot, third_party/uplot/) inline, and nothing fetched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lab/report/summary.h"

namespace delve::lab::report {

// JSON text, built a value at a time. Strings are escaped for JSON and for
// a page's <script> element: '<', '>' and '&' become \u escapes, so no text
// can close the element or open a comment.
class Json {
  public:
    Json& begin_object();
    Json& end_object();
    Json& begin_array();
    Json& end_array();
    Json& key(std::string_view name);
    Json& string(std::string_view text);
    Json& number(long long value);
    Json& number(double value);  // finite; written to 6 decimals
    const std::string& text() const { return text_; }

  private:
    void separate();
    std::string text_;
    bool first_ = true;  // no value yet at this level
};

// `text` escaped for HTML text and attribute values.
std::string html_escape(std::string_view text);

// One bot's figures for the page of sim and summary.
struct BotReport {
    lab::Summary summary;
    lab::RunHeading heading;
    lab::Histogram scores;
    lab::Histogram turns;
};

// The page of a sim run or of summed runs.
std::string sim_page(const std::vector<BotReport>& bots);

// A measure of stats over the floors: its mean, minimum and maximum per floor.
struct FloorSeries {
    std::string name;  // "monsters"
    std::vector<double> mean;
    std::vector<long long> low;
    std::vector<long long> high;
};

// The page of stats: the floors' numbers and each measure over them.
std::string stats_page(long long seeds, std::uint32_t first_seed, const std::vector<int>& floors,
                       const std::vector<FloorSeries>& series);

}  // namespace delve::lab::report
