// _solve: the solver on one seed, for delve.solve.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>

#include "bind.h"
#include "convert.h"
#include "env/baselines.h"

namespace delve::env::binding {
namespace {

py::dict solve(py::handle seed, py::handle beam, py::handle max_states, py::handle max_seconds) {
    const std::uint32_t game = seed_of(seed);
    solver::Limits limits;
    limits.beam = whole_number(beam, solver::BEAM_RULE);
    limits.max_states = whole_number(max_states, solver::STATES_RULE);
    limits.max_seconds = static_cast<double>(whole_number(max_seconds, solver::SECONDS_RULE));
    solver::Result result;
    {
        py::gil_scoped_release free;
        result = solve_seed(game, limits);
    }
    py::dict answer;
    answer["seed"] = game;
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
    answer["limit"] = result.limit == nullptr ? py::object(py::none()) : py::str(result.limit);
    answer["deepest_floor"] = result.deepest_floor;
    return answer;
}

}  // namespace

void bind_solve(py::module_& m) {
    m.def("_solve", &solve, py::arg("seed"), py::kw_only(), py::arg("beam") = 400,
          py::arg("max_states") = 3000000, py::arg("max_seconds") = 30);
}

}  // namespace delve::env::binding
