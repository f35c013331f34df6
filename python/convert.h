// Values handed to the module by Python, checked and converted, and the
// words that go back: every class of the binding reads its arguments here,
// so that each value is checked the same way, with delve-lab's words, before
// the engine sees it.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/number_rule.h"
#include "env/batch.h"

namespace delve::env::binding {

namespace py = pybind11;

// ---- Numbers from Python ----

// What a value looks like, for a message: its str(), or its type's name
// when even that fails.
std::string text_of(py::handle value);

// An error Python raised that is not about the value: let it through.
bool is_fatal(const py::error_already_set& e);

// A whole number from Python (an int, a numpy integer, a 0-d integer array),
// checked against `rule`: TypeError for anything else (bool included),
// ValueError out of the range, both in delve-lab's words.
long long whole_number(py::handle value, const NumberRule& rule);

std::uint32_t seed_of(py::handle value);

// One action (0 to 8) per game, from anything numpy reads as a 1-d array of
// whole numbers (`asarray` is numpy.asarray), copied and checked: TypeError
// or ValueError for anything else, naming the argument `what` ("actions").
std::vector<std::int64_t> actions_of(py::handle actions, std::size_t games,
                                     const py::object& asarray, const char* what = "actions");

// A str, or TypeError with `words` and the value.
std::string text_argument(py::handle value, const std::string& words);

StepRules rules_of(py::handle reward, py::handle max_steps);

// ---- Render modes ----

enum class RenderMode : std::uint8_t { None, Ansi, RgbArray, Human };
inline constexpr const char* RENDER_MODES[] = {"ansi", "human", "rgb_array"};

RenderMode render_mode_of(py::handle mode);
py::object render_mode_name(RenderMode mode);

// Writes `text` to sys.stdout, as print() would.
void print_text(const std::string& text);

// ---- Recordings to a folder ----

// record_every and record_dir, checked: none, or every N games to a folder.
struct RecordSetting {
    std::size_t every = 0;  // 0: no recordings written
    std::string dir;
};

RecordSetting record_setting_of(py::handle every, py::handle dir);

// ---- Names ----

// The keys of the dicts a step returns, made once: interned, and kept for
// the life of the interpreter, as interned strings are anyway.
struct Names {
    py::handle map, status, level_messages, seed, ending, killer, hidden;
    py::handle turn, life, energy, max_life, guard_paren, guard_amp, score, level;
};
extern Names names;

void make_names();

const char* reward_name(Reward reward);
const char* ending_name(std::uint8_t code);

}  // namespace delve::env::binding
