// What Env and VectorEnv share, written once: the check that the object is
// open, the screens of render(), and the part of their pickled state that
// says how their games are recorded. Env is one game (its arrays without a
// batch's first axis), VectorEnv many.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert.h"
#include "env/batch.h"
#include "env/recorder.h"

namespace delve::env::binding {

namespace py = pybind11;

// std::logic_error (RuntimeError) once the object is closed.
void check_open(bool closed);

// The screen of every game of `batch` in `mode`: "ansi" its text (a tuple of
// texts when `batched`), "rgb_array" a picture (pictures, games first),
// "human" printed (each under a line that names its game when `batched`);
// None without a mode. RuntimeError before the first reset. The screens of a
// batch are made without the GIL; the caller holds the object's Serial.
py::object render_games(RenderMode mode, bool started, const Batch& batch, bool batched);

// Prints every game's screen, as render() does in "human" mode.
void show_games(const Batch& batch, bool batched);

// The recordings' setting of a state: None, or (every, dir, games finished).
py::object record_state(const GameRecorder* recorder);

// The same read back from a state, checked as the constructor checks
// record_every and record_dir (ValueError or TypeError, in their words): a
// state made by hand or damaged is refused, never an engine that divides by
// a count of 0. `every` is 0 when the state records nothing.
struct RecordState {
    RecordSetting setting;
    std::uint64_t finished = 0;  // games finished so far, counted on from here
};
RecordState record_state_of(py::handle state, const std::string& what);

// A game's keys in a state: bytes, or ValueError in `what`'s words.
std::string keys_of(py::handle keys, const std::string& what);

}  // namespace delve::env::binding
