// One day's par, searched by the solver library as the lab's table does
// (solve_seed at SCORE_STATES), for bench/solver-wasm.sh: built to
// WebAssembly to time it in Node and in Chromium, and natively with the same
// flags to compare. The page does not ship it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "solver/solver.h"

extern "C" int delve_bench_par(std::uint32_t seed) {
    const delve::solver::Result par = delve::solver::solve_seed(
        seed, delve::solver::Objective::Score, delve::solver::SCORE_STATES);
    std::printf("seed %u: par %d, %d turns, %lld states, %.2f s by the solver's clock\n", seed,
                par.score, par.turns, par.states, par.seconds);
    return par.score;
}

int main(int argc, char** argv) {
    const unsigned long seed = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20261214UL;
    return delve_bench_par(static_cast<std::uint32_t>(seed)) > 0 ? 0 : 1;
}
