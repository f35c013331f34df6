// delve-lab solve with the solver passed in: the command's whole handling of
// a search's outcome, failures included, for tests that give it a solver
// that fails.
#pragma once

#include "game/game_state.h"
#include "solver/solver.h"

namespace delve::lab {

using Solver = solver::Result (*)(const GameState& start, const solver::Limits& limits);

// Runs `delve-lab solve` (argv[0] is "solve") with `solver` in the place of
// solver::solve (or of solver::best_score with --best-score; null: the
// library's own), and returns its exit status.
int run_solve_with(int argc, char** argv, Solver solver);

}  // namespace delve::lab
