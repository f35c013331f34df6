// _solve: the solver on one seed, for delve.solve.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>

#include "bind.h"
#include "convert.h"
#include "env/baselines.h"

namespace delve::env::binding {
namespace {

// The objective by name: "win" (the first win found) or "score" (par).
solver::Objective objective_of(py::handle objective) {
    // Only the exact strings "win" and "score" pass; another string, or a value of any other type,
    // falls through to the ValueError, which shows its repr.
    if (py::isinstance<py::str>(objective)) {
        const auto name = objective.cast<std::string>();
        if (name == "win") return solver::Objective::Win;
        if (name == "score") return solver::Objective::Score;
    }
    throw py::value_error("objective " + py::repr(objective).cast<std::string>() +
                          " is neither \"win\" nor \"score\"");
}

// The solver's limits for `objective`, each one given or its default:
// delve-lab solve's, or with "score" those of --best-score, where the clock
// stops nothing unless max_seconds is given.
solver::Limits limits_of(solver::Objective objective, py::handle beam, py::handle max_states,
                         py::handle max_seconds) {
    // The starting limits depend on the objective; each limit that is given then replaces its
    // default after its rule's check, and None keeps the default.
    solver::Limits limits =
        objective == solver::Objective::Score ? solver::score_limits() : solver::Limits{};
    if (!beam.is_none()) limits.beam = whole_number(beam, solver::BEAM_RULE);
    if (!max_states.is_none()) limits.max_states = whole_number(max_states, solver::STATES_RULE);
    if (!max_seconds.is_none()) {
        // max_seconds is checked as a whole number and only then turned into a double.
        limits.max_seconds = static_cast<double>(whole_number(max_seconds, solver::SECONDS_RULE));
    }
    return limits;
}

py::dict solve(py::handle seed, py::handle objective, py::handle beam, py::handle max_states,
               py::handle max_seconds) {
    // Every argument is checked and converted while the GIL is still held, for they are Python
    // objects; a bad one raises before any solving starts.
    const std::uint32_t game = seed_of(seed);
    const solver::Objective goal = objective_of(objective);
    const solver::Limits limits = limits_of(goal, beam, max_states, max_seconds);
    solver::Result result;
    {
        // The GIL is let go only for the search itself; the block ends before the dict, which
        // needs the GIL, is built.
        py::gil_scoped_release free;
        result = solve_seed(game, limits, goal);
    }
    py::dict answer;
    answer["seed"] = game;
    // Any verdict other than Won and NoWin reads as "open".
    answer["verdict"] = result.verdict == solver::Verdict::Won     ? "won"
                        : result.verdict == solver::Verdict::NoWin ? "no-win"
                                                                   : "open";
    answer["actions"] = actions_of_keys(result.keys);
    answer["turns"] = result.turns;
    answer["score"] = result.score;
    answer["states"] = result.states;
    answer["descents"] = result.descents;
    answer["seconds"] = result.seconds;
    answer["beam_cut"] = result.beam_cut;
    // A null limit becomes None.
    answer["limit"] = result.limit == nullptr ? py::object(py::none()) : py::str(result.limit);
    answer["deepest_floor"] = result.deepest_floor;
    answer["best"] = result.best;
    return answer;
}

}  // namespace

void bind_solve(py::module_& m) {
    // seed may be given by position; every later argument must be named, and None keeps its
    // default.
    m.def("_solve", &solve, py::arg("seed"), py::kw_only(), py::arg("objective") = "win",
          py::arg("beam") = py::none(), py::arg("max_states") = py::none(),
          py::arg("max_seconds") = py::none());
}

}  // namespace delve::env::binding
