// Values handed to the module by Python, checked and converted.
#include "convert.h"

#include <pybind11/numpy.h>

#include <stdexcept>
#include <string>

#include "env/messages.h"

namespace delve::env::binding {

// ---- Numbers from Python ----

std::string text_of(py::handle value) {
    PyObject* text = PyObject_Str(value.ptr());
    if (text == nullptr) {
        PyErr_Clear();
        return std::string("<") + Py_TYPE(value.ptr())->tp_name + ">";
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    std::string out = utf8 != nullptr ? std::string(utf8, static_cast<std::size_t>(size))
                                      : std::string("<") + Py_TYPE(value.ptr())->tp_name + ">";
    if (utf8 == nullptr) PyErr_Clear();
    Py_DECREF(text);
    return out;
}

bool is_fatal(const py::error_already_set& e) {
    return e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_SystemExit) ||
           e.matches(PyExc_MemoryError);
}

long long whole_number(py::handle value, const NumberRule& rule) {
    py::int_ number;
    if (PyLong_CheckExact(value.ptr()) != 0) {  // the common case, quickly
        number = py::reinterpret_borrow<py::int_>(value);
    } else {
        const py::object numpy_bool = py::module_::import("numpy").attr("bool_");
        const bool is_bool = PyBool_Check(value.ptr()) != 0 ||
                             PyObject_IsInstance(value.ptr(), numpy_bool.ptr()) == 1 ||
                             (py::isinstance<py::array>(value) &&
                              py::reinterpret_borrow<py::array>(value).dtype().kind() == 'b');
        PyObject* index = is_bool ? nullptr : PyNumber_Index(value.ptr());
        if (index == nullptr) {
            PyErr_Clear();
            throw py::type_error(number_rule_message(rule, text_of(value)));
        }
        number = py::reinterpret_steal<py::int_>(index);
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        throw std::invalid_argument(number_rule_message(rule, text_of(number)));
    }
    return check_range(rule, v);
}

std::uint32_t seed_of(py::handle value) {
    return static_cast<std::uint32_t>(whole_number(value, SEED_RULE));
}

std::string text_argument(py::handle value, const std::string& words) {
    if (PyUnicode_Check(value.ptr()) == 0) throw py::type_error(words + ", not " + text_of(value));
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        throw std::invalid_argument(words + ", not " + text_of(value));
    }
    return std::string(utf8, static_cast<std::size_t>(size));
}

StepRules rules_of(py::handle reward, py::handle max_steps) {
    const std::string name = text_argument(reward, "a reward is one of: score win");
    const Reward chosen = reward_named(name);
    return StepRules{chosen, static_cast<int>(whole_number(max_steps, MAX_STEPS_RULE))};
}

// ---- Render modes ----

RenderMode render_mode_of(py::handle mode) {
    if (mode.is_none()) return RenderMode::None;
    const std::string words = "a render mode is one of: ansi human rgb_array";
    const std::string name = text_argument(mode, words);
    if (name == "ansi") return RenderMode::Ansi;
    if (name == "rgb_array") return RenderMode::RgbArray;
    if (name == "human") return RenderMode::Human;
    throw std::invalid_argument("there is no render mode '" + name +
                                "'; the render modes are: ansi human rgb_array");
}

py::object render_mode_name(RenderMode mode) {
    switch (mode) {
        case RenderMode::Ansi:
            return py::str("ansi");
        case RenderMode::RgbArray:
            return py::str("rgb_array");
        case RenderMode::Human:
            return py::str("human");
        case RenderMode::None:
            break;
    }
    return py::none();
}

void print_text(const std::string& text) {
    py::module_::import("sys").attr("stdout").attr("write")(text);
}

// ---- Recordings to a folder ----

RecordSetting record_setting_of(py::handle every, py::handle dir) {
    RecordSetting setting;
    if (dir.is_none()) {
        if (!every.is_none()) {
            throw std::invalid_argument(
                "record_every needs record_dir, the folder to write the games to");
        }
        return setting;
    }
    py::object path;
    try {
        path = py::module_::import("os").attr("fspath")(dir);
    } catch (py::error_already_set& e) {
        if (is_fatal(e)) throw;
        throw py::type_error("record_dir is the path of a folder, not " + text_of(dir));
    }
    setting.dir = text_argument(path, "record_dir is the path of a folder");
    if (setting.dir.empty() || setting.dir.find('\0') != std::string::npos) {
        throw std::invalid_argument("record_dir is the path of a folder, not '" + setting.dir +
                                    "'");
    }
    setting.every =
        every.is_none() ? 1 : static_cast<std::size_t>(whole_number(every, RECORD_EVERY_RULE));
    return setting;
}

// ---- Names ----

Names names;

namespace {

py::handle intern(const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) throw py::error_already_set();
    return name;
}

}  // namespace

void make_names() {
    names = Names{intern("map"),       intern("status"),   intern("level_messages"),
                  intern("seed"),      intern("ending"),   intern("killer"),
                  intern("hidden"),    intern("turn"),     intern("life"),
                  intern("energy"),    intern("max_life"), intern("guard_paren"),
                  intern("guard_amp"), intern("score"),    intern("level")};
}

const char* reward_name(Reward reward) {
    return reward == Reward::Win ? "win" : "score";
}

const char* ending_name(std::uint8_t code) {
    return delve::ending_name(static_cast<Ending>(code));
}

}  // namespace delve::env::binding
