/*
 * Builds self-contained HTML report pages: sim_page and stats_page turn bot summaries or floor
 * series into one JSON object through the small Json writer, and page wraps it with the embedded
 * uPlot library, a stylesheet and PAGE_SCRIPT. In the browser, PAGE_SCRIPT parses that JSON and
 * chooses simPage or statsPage by its kind field. It builds tables and charts from it, then marks
 * the body data-drawn. Json keeps one flag, first_, which decides whether the next value needs a
 * comma, so begin and end calls must nest in matching pairs.
 */
#include "lab/report/html_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lab/report/assets.h"

namespace delve::lab::report {

// Opening a container sets first_ so that its first member gets no comma.
Json& Json::begin_object() {
    separate();
    text_ += '{';
    first_ = true;
    return *this;
}

// Closing clears first_, so a sibling written next is preceded by a comma.
Json& Json::end_object() {
    text_ += '}';
    first_ = false;
    return *this;
}

Json& Json::begin_array() {
    separate();
    text_ += '[';
    first_ = true;
    return *this;
}

Json& Json::end_array() {
    text_ += ']';
    first_ = false;
    return *this;
}

// For example, begin_object().key("kind").string("sim").key("bots") writes {"kind":"sim","bots":
// since the name gets a comma only after an earlier member, and the flag set here keeps the value
// from getting one.
Json& Json::key(std::string_view name) {
    string(name);
    text_ += ':';
    first_ = true;  // the value follows without a comma
    return *this;
}

Json& Json::string(std::string_view text) {
    separate();
    text_ += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || u >= 0x7F) {
            // Bytes past ASCII too: the page's text is ASCII whatever comes in.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            text_ += escaped;
        } else {
            text_ += c;
        }
    }
    text_ += '"';
    return *this;
}

Json& Json::number(long long value) {
    separate();
    text_ += std::to_string(value);
    return *this;
}

Json& Json::number(double value) {
    separate();
    char digits[64];
    // JSON has no NaN or infinity, so such values are written as 0.000000; six decimals are always
    // printed.
    std::snprintf(digits, sizeof digits, "%.6f", std::isfinite(value) ? value : 0.0);
    text_ += digits;
    return *this;
}

// Writes the comma between siblings, and marks the next one as not first.
void Json::separate() {
    if (!first_) text_ += ',';
    first_ = false;
}

// For text placed in markup, here the title and the uPlot version; quotes are escaped too, so the
// result also holds inside an attribute value.
std::string html_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// The page's own script: reads the data and draws it. Every text from the
// data goes in with textContent, never as markup.
constexpr const char* PAGE_SCRIPT = R"js(
"use strict";
const data = JSON.parse(document.getElementById("data").textContent);
const main = document.getElementById("main");
function add(parent, tag, text, attrs) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  parent.appendChild(e);
  return e;
}
function table(parent, rows, name) {
  const t = add(parent, "table", undefined, {"data-table": name});
  for (const row of rows) {
    const tr = add(t, "tr");
    row.forEach((cell, i) => add(tr, i === 0 ? "th" : "td", String(cell[0]),
                                 cell[1] ? {"data-figure": cell[1]} : {}));
  }
  return t;
}
const WIDTH = 640, HEIGHT = 240;
function categories(labels) {
  return {
    scales: {x: {time: false, range: [-0.5, Math.max(labels.length - 0.5, 0.5)]}},
    axes: [{splits: () => labels.map((_, i) => i), values: (u, s) => s.map(i => labels[i] ?? "")},
           {}],
  };
}
function bars(parent, title, labels, counts, color) {
  const box = add(parent, "div", undefined, {"class": "chart"});
  const opts = Object.assign({title, width: WIDTH, height: HEIGHT, legend: {show: false},
    series: [{}, {label: title, fill: color, stroke: color,
                  paths: uPlot.paths.bars({size: [0.6, 60]}), points: {show: false}}]},
    categories(labels));
  new uPlot(opts, [labels.map((_, i) => i), counts], box);
}
function distribution(parent, title, pairs, color) {
  const box = add(parent, "div", undefined, {"class": "chart"});
  new uPlot({title, width: WIDTH, height: HEIGHT, legend: {show: false},
             scales: {x: {time: false}},
             series: [{}, {label: "games", stroke: color, fill: color + "40",
                           paths: uPlot.paths.stepped({align: 1}), points: {show: false}}]},
            [pairs.map(p => p[0]), pairs.map(p => p[1])], box);
}
function percent(x) { return (100 * x).toFixed(2) + "%"; }
function pct(p) {
  return "mean " + p.mean.toFixed(1) + ", p10 " + p.p10 + ", p25 " + p.p25 + ", median " +
         p.median + ", p75 " + p.p75 + ", p90 " + p.p90 + ", p99 " + p.p99 + ", max " + p.max;
}
function simPage() {
  document.title = "delve-lab: " + data.bots.map(b => b.bot).join(", ");
  add(main, "h1", "Games of " + data.bots.map(b => b.bot).join(" and "));
  const names = data.bots.map(b => b.bot);
  const winBox = add(main, "div", undefined, {"class": "chart"});
  const x = names.map((_, i) => i);
  new uPlot(Object.assign({title: "wins with their 95% interval", width: WIDTH, height: HEIGHT,
    bands: [{series: [3, 1], fill: "#2a7ab033"}],
    series: [{}, {label: "low", stroke: "#2a7ab0", dash: [4, 4], points: {show: true}},
             {label: "wins", stroke: "#2a7ab0", width: 0, points: {show: true, size: 9}},
             {label: "high", stroke: "#2a7ab0", dash: [4, 4], points: {show: true}}]},
    categories(names)),
    [x, data.bots.map(b => 100 * b.winLow), data.bots.map(b => 100 * b.wins / b.games),
     data.bots.map(b => 100 * b.winHigh)], winBox);
  for (const b of data.bots) {
    const s = add(main, "section", undefined, {"data-bot": b.bot});
    add(s, "h2", "bot " + b.bot + ", " + b.games + " games, seeds " + b.firstSeed + " to " +
        b.lastSeed + (b.seedGaps > 0 ? " (" + b.seedGaps + " seeds between them missing)" : ""));
    table(s, [
      [["games"], [b.games, "games"]],
      [["wins"], [b.wins, "wins"], [percent(b.wins / b.games), "win-rate"],
       ["95% CI " + percent(b.winLow) + " to " + percent(b.winHigh), "win-interval"]],
      [["deaths"], [b.deaths, "deaths"]],
      [["stalled"], [b.stalled, "stalled"]],
      [["score"], [pct(b.score), "score"]],
      [["score (won)"], [pct(b.wonScore), "won-score"]],
      [["turns"], [pct(b.turnsPercentiles), "turns"]],
    ], "figures");
    add(s, "h3", "deaths by floor");
    table(s, [[["floor"]].concat(b.deathsOn.map(d => [d[0]])),
              [["deaths"]].concat(b.deathsOn.map(d => [d[1], "floor-" + d[0]]))], "floors");
    bars(s, "deaths by floor", b.deathsOn.map(d => String(d[0])), b.deathsOn.map(d => d[1]),
         "#b0452a");
    const causes = [["starvation", b.starved]].concat(b.killedBy.map(k => ["fight " + k[0], k[1]]));
    add(s, "h3", "deaths by cause and killer");
    table(s, [[["cause"]].concat(causes.map(c => [c[0]])),
              [["deaths"]].concat(causes.map(c => [c[1], "cause-" + c[0].replace(" ", "-")]))],
          "causes");
    bars(s, "deaths by cause and killer", causes.map(c => c[0]), causes.map(c => c[1]), "#7a3ab0");
    distribution(s, "score: games by score", b.scores, "#2a9a50");
    distribution(s, "turns: games by number of turns", b.turns, "#b08a2a");
  }
}
function statsPage() {
  document.title = "delve-lab: floor statistics";
  add(main, "h1", "Floors of " + data.seeds + " seeds from " + data.firstSeed);
  const rows = [[["floor"]].concat(data.floors.map(f => [f]))];
  for (const m of data.series) {
    rows.push([[m.name + " (mean)"]].concat(m.mean.map((v, i) =>
      [v.toFixed(3), m.name + "-" + data.floors[i]])));
  }
  table(main, rows, "means");
  const colors = ["#2a7ab0", "#b0452a", "#2a9a50", "#7a3ab0", "#b08a2a"];
  data.series.forEach((m, k) => {
    const box = add(main, "div", undefined, {"class": "chart"});
    const c = colors[k % colors.length];
    new uPlot({title: m.name + " by floor: mean, minimum and maximum", width: WIDTH,
               height: HEIGHT, scales: {x: {time: false}},
               bands: [{series: [3, 1], fill: c + "22"}],
               series: [{label: "floor"}, {label: "min", stroke: c, dash: [4, 4]},
                        {label: "mean", stroke: c, width: 2},
                        {label: "max", stroke: c, dash: [4, 4]}]},
              [data.floors, m.low, m.mean, m.high], box);
  });
}
if (data.kind === "stats") statsPage(); else simPage();
document.body.setAttribute("data-drawn", "yes");
)js";

// Styles the tables and chart boxes that PAGE_SCRIPT creates; page puts it after uPlot's own
// stylesheet.
constexpr const char* PAGE_STYLE = R"css(
body { font: 14px sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #ccc; padding: 2px 8px; text-align: right; }
th { background: #f4f4f4; text-align: left; }
.chart { margin: 0.5em 0 1.5em; }
)css";

// The mean goes out as a double, which the script shows with one decimal, and the other figures as
// whole numbers; each key here is one the script's pct function reads.
void add_percentiles(Json& j, const char* name, const lab::Percentiles& p) {
    j.key(name).begin_object();
    j.key("mean").number(p.mean);
    j.key("p10").number(static_cast<long long>(p.p10));
    j.key("p25").number(static_cast<long long>(p.p25));
    j.key("median").number(static_cast<long long>(p.median));
    j.key("p75").number(static_cast<long long>(p.p75));
    j.key("p90").number(static_cast<long long>(p.p90));
    j.key("p99").number(static_cast<long long>(p.p99));
    j.key("max").number(static_cast<long long>(p.max));
    j.end_object();
}

// Writes [value, count] pairs in the histogram's iteration order; distribution in the script takes
// the first of each pair as x and the second as y.
void add_histogram(Json& j, const char* name, const lab::Histogram& counts) {
    j.key(name).begin_array();
    for (const auto& [value, count] : counts) {
        j.begin_array().number(static_cast<long long>(value)).number(static_cast<long long>(count));
        j.end_array();
    }
    j.end_array();
}

// uPlot's script sits in the head, so it exists before PAGE_SCRIPT, which comes last in the body
// and runs after the main and data elements it looks up. The data element has type
// application/json, so the browser does not run it, and the script reads its text instead.
std::string page(const std::string& title, const Json& data) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n";
    html += "<title>" + html_escape(title) + "</title>\n<style>\n" + uplot_style() + "\n" +
            PAGE_STYLE + "</style>\n<script>\n" + uplot_script() + "\n</script>\n</head>\n";
    html += "<body>\n<main id=\"main\"></main>\n<script type=\"application/json\" id=\"data\">";
    html += data.text();
    html += "</script>\n<script>\n";
    html += PAGE_SCRIPT;
    html += "</script>\n<footer>Charts by uPlot " + html_escape(uplot_version()) +
            " (MIT licence).</footer>\n</body>\n</html>\n";
    return html;
}

}  // namespace

const char* uplot_version() {
    return DELVE_UPLOT_VERSION;
}

// One object per bot, in the given order, under kind sim; the title lists each bot after
// delve-lab:, as in delve-lab: runner scorer.
std::string sim_page(const std::vector<BotReport>& bots) {
    Json j;
    j.begin_object().key("kind").string("sim").key("bots").begin_array();
    std::string title = "delve-lab:";
    for (const BotReport& b : bots) {
        const lab::Summary& s = b.summary;
        title += std::string(" ") + b.heading.bot;
        j.begin_object();
        j.key("bot").string(b.heading.bot);
        j.key("games").number(static_cast<long long>(s.games));
        j.key("firstSeed").number(static_cast<long long>(b.heading.first_seed));
        j.key("lastSeed").number(static_cast<long long>(b.heading.last_seed));
        j.key("seedGaps").number(static_cast<long long>(b.heading.seed_gaps));
        j.key("wins").number(static_cast<long long>(s.wins));
        j.key("winLow").number(s.win_low);
        j.key("winHigh").number(s.win_high);
        j.key("deaths").number(static_cast<long long>(s.deaths));
        j.key("stalled").number(static_cast<long long>(s.stalled));
        j.key("starved").number(static_cast<long long>(s.starved));
        j.key("killedBy").begin_array();
        for (const auto& [letter, n] : s.killed_by) {
            // Each killer letter becomes a one-character string paired with its count.
            j.begin_array().string(std::string(1, letter)).number(static_cast<long long>(n));
            j.end_array();
        }
        j.end_array();
        j.key("deathsOn").begin_array();
        // Every floor from 1 below FLOOR_LIMIT in FLOOR_STEP steps is written, with 0 where no
        // death is counted, so each bot's deaths table and bar chart cover the same floors.
        for (int floor = 1; floor < FLOOR_LIMIT; floor += FLOOR_STEP) {
            const auto it = s.deaths_on.find(floor);
            const long long n = it == s.deaths_on.end() ? 0 : static_cast<long long>(it->second);
            j.begin_array().number(static_cast<long long>(floor)).number(n).end_array();
        }
        j.end_array();
        add_percentiles(j, "score", s.score);
        add_percentiles(j, "wonScore", s.won_score);
        add_percentiles(j, "turnsPercentiles", s.turns);
        add_histogram(j, "scores", b.scores);
        add_histogram(j, "turns", b.turns);
        j.end_object();
    }
    j.end_array().end_object();
    return page(title, j);
}

// Under kind stats, the script shows mean[i], low[i] and high[i] at floors[i] and hands uPlot the
// four arrays as columns, so each series needs arrays as long as floors.
std::string stats_page(long long seeds, std::uint32_t first_seed, const std::vector<int>& floors,
                       const std::vector<FloorSeries>& series) {
    Json j;
    j.begin_object().key("kind").string("stats");
    j.key("seeds").number(seeds);
    j.key("firstSeed").number(static_cast<long long>(first_seed));
    j.key("floors").begin_array();
    for (const int floor : floors) j.number(static_cast<long long>(floor));
    j.end_array();
    j.key("series").begin_array();
    for (const FloorSeries& s : series) {
        j.begin_object().key("name").string(s.name);
        j.key("mean").begin_array();
        for (const double v : s.mean) j.number(v);
        j.end_array().key("low").begin_array();
        for (const long long v : s.low) j.number(v);
        j.end_array().key("high").begin_array();
        for (const long long v : s.high) j.number(v);
        j.end_array().end_object();
    }
    j.end_array().end_object();
    return page("delve-lab: floor statistics", j);
}

}  // namespace delve::lab::report
