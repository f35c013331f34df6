// The environment engine's parts: a game started, one step of one game, a
// batch of games stepped with random actions on one thread and on two, and
// a game's picture drawn beside a memcpy of as many bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "env/batch.h"
#include "env/screen.h"
#include "env/vector_env.h"

namespace delve::env {
namespace {

// Random actions, the same every run: a table longer than a game.
std::vector<std::int64_t> random_actions(std::size_t count) {
    std::vector<std::int64_t> actions(count);
    std::uint32_t x = 12345;
    for (auto& action : actions) {
        x = x * 1664525u + 1013904223u;
        action = static_cast<std::int64_t>((x >> 16) % ACTIONS);
    }
    return actions;
}

void start_game_bench(benchmark::State& state) {
    Batch batch(1);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        start_game(batch, 0, seed++);
        benchmark::DoNotOptimize(batch.map.data());
    }
}
BENCHMARK(start_game_bench)->Name("start_game");

// One game stepped with random actions, started again when it ends.
void step_game_bench(benchmark::State& state) {
    Batch batch(1);
    const StepRules rules;
    const std::vector<std::int64_t> actions = random_actions(4096);
    std::uint32_t seed = 1;
    start_game(batch, 0, seed++);
    std::size_t k = 0;
    for (auto _ : state) {
        if (batch.ended(0)) start_game(batch, 0, seed++);
        step_game(batch, 0, static_cast<int>(actions[k++ & 4095]), rules);
        benchmark::DoNotOptimize(batch.map.data());
    }
}
BENCHMARK(step_game_bench)->Name("step_game");

// VectorEnv(games, threads) with random actions; items are game steps.
void vector_step_bench(benchmark::State& state) {
    const auto games = static_cast<std::size_t>(state.range(0));
    VectorEnv vector(games, 1, static_cast<int>(state.range(1)), StepRules{});
    vector.reset(std::nullopt);
    const std::vector<std::int64_t> actions = random_actions(games * 64);
    std::size_t k = 0;
    for (auto _ : state) {
        vector.step({actions.data() + (k++ % 64) * games, games});
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(games));
}
BENCHMARK(vector_step_bench)
    ->Name("vector_step")
    ->ArgNames({"games", "threads"})
    ->Args({64, 1})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->UseRealTime();

// A picture of a game's screen (rgb_array), and a copy of a picture's bytes
// from one buffer to another: what drawing one costs beside moving it.
void draw_frame_bench(benchmark::State& state) {
    Batch batch(1);
    start_game(batch, 0, 3);
    std::vector<std::uint8_t> frame(FRAME_BYTES);
    for (auto _ : state) {
        draw_frame(batch, 0, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FRAME_BYTES));
}
BENCHMARK(draw_frame_bench)->Name("draw_frame");

void copy_frame_bench(benchmark::State& state) {
    std::vector<std::uint8_t> from(FRAME_BYTES, 7);
    std::vector<std::uint8_t> to(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FRAME_BYTES));
}
BENCHMARK(copy_frame_bench)->Name("memcpy_frame");

}  // namespace
}  // namespace delve::env
