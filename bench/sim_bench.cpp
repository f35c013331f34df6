// The parts of a simulated game: laying out a floor, one turn, building a
// bot's view, a bot's decision, and whole games; and the solver's bounds
// for a floor.
#include <benchmark/benchmark.h>

#include <string>

#include "bots/bot.h"
#include "bots/play.h"
#include "bots/view.h"
#include "dungeon/floor_generator.h"
#include "game/dice.h"
#include "game/driver.h"
#include "game/io.h"
#include "rules/turn.h"
#include "solver/floor_maps.h"

namespace delve::bots {
namespace {

void generate_floor_bench(benchmark::State& state) {
    GameState g;
    seed_dice(g, 1);
    g.floor = static_cast<int>(state.range(0));
    for (auto _ : state) {
        generate_floor(g);
        benchmark::DoNotOptimize(g.map);
    }
}
BENCHMARK(generate_floor_bench)->Name("generate_floor")->Arg(1)->Arg(25);

// One turn as the simulator plays it: the screen (not drawn), the move
// (staying put) and its resolution. Energy is topped up so the turn can repeat.
void turn_bench(benchmark::State& state) {
    GameIo io;
    GameState g;
    g.io = &io;
    seed_dice(g, 1);
    generate_floor(g);
    for (auto _ : state) {
        render_screen(g);
        benchmark::DoNotOptimize(resolve_turn(g));
        g.energy = ENERGY_FULL;
    }
}
BENCHMARK(turn_bench)->Name("turn");

// A game's first screen, as text and as a record.
struct FirstScreen {
    GameIo io;
    GameState g;
    std::string text;
    FirstScreen() {
        io.output.context = this;
        io.output.write = [](void* context, const char* data, std::size_t size) {
            static_cast<FirstScreen*>(context)->text.append(data, size);
        };
        g.io = &io;
        seed_dice(g, 3);
        g.floor = 25;
        generate_floor(g);
        render_screen(g);
        flush_output(g);
    }
};

void view_of_state_bench(benchmark::State& state) {
    FirstScreen screen;
    for (auto _ : state) benchmark::DoNotOptimize(view_of_state(screen.g, 0));
}
BENCHMARK(view_of_state_bench)->Name("view/from_record");

void parse_screen_bench(benchmark::State& state) {
    FirstScreen screen;
    ScreenRows rows;
    View view;
    for (auto _ : state) benchmark::DoNotOptimize(parse_screen(screen.text, rows, view));
}
BENCHMARK(parse_screen_bench)->Name("view/from_screen");

// A bot's first decision on floor 25: it plans the whole floor. The bot is
// made afresh each time, which is part of the cost.
void first_decision_bench(benchmark::State& state, const char* name) {
    FirstScreen screen;
    const View view = view_of_state(screen.g, 0);
    const BotEntry& entry = *find_bot(name);
    for (auto _ : state) {
        const std::unique_ptr<Bot> bot = entry.create();
        benchmark::DoNotOptimize(bot->choose(view));
    }
}
BENCHMARK_CAPTURE(first_decision_bench, planner, "planner")
    ->Name("decision/first_of_floor/planner");
BENCHMARK_CAPTURE(first_decision_bench, runner, "runner")->Name("decision/first_of_floor/runner");
BENCHMARK_CAPTURE(first_decision_bench, scorer, "scorer")->Name("decision/first_of_floor/scorer");

// The solver's bounds for a floor: the least energy that reaches the stairs
// from every cell, and the walks to each food.
void floor_maps_bench(benchmark::State& state) {
    FirstScreen screen;
    for (auto _ : state) benchmark::DoNotOptimize(solver::floor_maps(screen.g));
}
BENCHMARK(floor_maps_bench)->Name("solver/floor_maps");

// Whole games on one thread, the fast path; the counters give games and
// decisions per second.
void game_bench(benchmark::State& state, const char* name) {
    const BotEntry& entry = *find_bot(name);
    std::uint32_t seed = 1;
    std::int64_t turns = 0;
    for (auto _ : state) {
        const GameRecord r = play_one(entry, seed++, PlayOptions{});
        turns += r.end.turns;
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["turns/s"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(game_bench, planner, "planner")->Name("game/planner")->MinTime(2.0);
BENCHMARK_CAPTURE(game_bench, runner, "runner")->Name("game/runner")->MinTime(2.0);
BENCHMARK_CAPTURE(game_bench, scorer, "scorer")->Name("game/scorer")->MinTime(2.0);

// The same games with every screen printed and read back: what the fast
// path saves.
void printed_game_bench(benchmark::State& state) {
    const BotEntry& entry = *find_bot("runner");
    PlayOptions options;
    options.source = ViewSource::Screen;
    std::uint32_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(play_one(entry, seed++, options));
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(printed_game_bench)->Name("game/runner_from_screens")->MinTime(2.0);

}  // namespace
}  // namespace delve::bots
