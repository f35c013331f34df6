// The classes and functions of the module delve._delve, one file each:
// module.cpp adds them to the module in this order.
#pragma once

#include <pybind11/pybind11.h>

namespace delve::env::binding {

namespace py = pybind11;

void bind_env(py::module_& m);         // Env: one game (env.cpp)
void bind_vector_env(py::module_& m);  // VectorEnv: many games (vector_env.cpp)
void bind_bot(py::module_& m);         // Bot: delve-lab's bots (bot.cpp)
void bind_dataset(py::module_& m);     // _DatasetGames: a dataset's games (dataset.cpp)
void bind_solve(py::module_& m);       // _solve: the solver (solve.cpp)

}  // namespace delve::env::binding
