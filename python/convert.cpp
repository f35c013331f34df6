// Values handed to the module by Python, checked and converted.
#include "convert.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "env/messages.h"

namespace delve::env::binding {

// ---- Numbers from Python ----

std::string text_of(py::handle value) {
    // If str() raises, or its result cannot be encoded as UTF-8, the error is cleared and the
    // type's name in angle brackets is used. Building a message thus never raises. For example, an
    // object whose __str__ raises gives "<Foo>".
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
    // text is a new reference. It is released only after the UTF-8 bytes have been copied into
    // out, because utf8 points into text's own buffer.
    Py_DECREF(text);
    return out;
}

// None of these three says anything about the value. Callers rethrow them instead of turning them
// into a TypeError.
bool is_fatal(const py::error_already_set& e) {
    return e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_SystemExit) ||
           e.matches(PyExc_MemoryError);
}

long long whole_number(py::handle value, const NumberRule& rule) {
    py::int_ number;
    if (PyLong_CheckExact(value.ptr()) != 0) {  // the common case, quickly
        number = py::reinterpret_borrow<py::int_>(value);
    } else {
        // numpy is imported on every call that is not an exact int.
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
        // PyNumber_Index returned a new reference, which the int_ now owns.
        number = py::reinterpret_steal<py::int_>(index);
    }
    int overflow = 0;
    // Past the range of long long, overflow is set and v is meaningless. The value is then
    // reported whole through text_of(number).
    const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        throw std::invalid_argument(number_rule_message(rule, text_of(number)));
    }
    // This gives the value once it passes the rule's bounds.
    return check_range(rule, v);
}

std::uint32_t seed_of(py::handle value) {
    // The value has passed SEED_RULE before the cast to uint32.
    return static_cast<std::uint32_t>(whole_number(value, SEED_RULE));
}

std::string text_argument(py::handle value, const std::string& words) {
    // PyUnicode_Check also admits str subclasses. bytes and path objects are refused, which is why
    // record_setting_of calls os.fspath first.
    if (PyUnicode_Check(value.ptr()) == 0) throw py::type_error(words + ", not " + text_of(value));
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    // A str that cannot be encoded as UTF-8, such as one holding a lone surrogate, gives a
    // ValueError rather than a TypeError.
    if (utf8 == nullptr) {
        PyErr_Clear();
        throw std::invalid_argument(words + ", not " + text_of(value));
    }
    return std::string(utf8, static_cast<std::size_t>(size));
}

StepRules rules_of(py::handle reward, py::handle max_steps) {
    // The reward is read and named before max_steps is checked, so a bad reward is reported first.
    const std::string name = text_argument(reward, "a reward is one of: score win");
    const Reward chosen = reward_named(name);
    return StepRules{chosen, static_cast<int>(whole_number(max_steps, MAX_STEPS_RULE))};
}

// ---- Actions ----

namespace {

// One action per game, from anything numpy reads as a 1-d array of whole
// numbers, copied and checked: TypeError or ValueError, in the engine's
// words, for anything else.
template <typename T>
bool is_action_value(T value) {
    // Signed values must be 0 or more and below ACTIONS. Unsigned values need only the upper
    // bound.
    if constexpr (std::is_signed_v<T>) {
        return value >= 0 && value < static_cast<T>(ACTIONS);
    } else {
        return value < static_cast<T>(ACTIONS);
    }
}

template <typename T>
void copy_actions(const void* data, std::size_t games, std::vector<std::int64_t>& out,
                  const std::string& name) {
    const T* values = static_cast<const T*>(data);
    for (std::size_t i = 0; i < games; ++i) {
        const T value = values[i];
        if (!is_action_value(value)) {
            throw std::invalid_argument(name + "[" + std::to_string(i) + "]: " +
                                        number_rule_message(ACTION_RULE, std::to_string(value)));
        }
        // The value has passed is_action_value, so the cast through uint8 keeps it.
        out[i] = static_cast<std::uint8_t>(value);  // 0 to 8 by now
    }
}

// Whether the bytes of `array` are in the machine's order.
bool in_native_order(const py::array& array) {
    // numpy marks native order '=' and one-byte types '|', and gives '<' or '>' explicitly
    // otherwise. The explicit letter matching the compiled endianness also counts as native.
    const char order = array.dtype().byteorder();
    constexpr char NATIVE = '=';
    constexpr char NOT_APPLICABLE = '|';
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    constexpr char OWN = '>';
#else
    constexpr char OWN = '<';
#endif
    return order == NATIVE || order == NOT_APPLICABLE || order == OWN;
}

}  // namespace

// An ndarray is taken as is, and anything else through asarray. The kind must be signed, unsigned
// or object, so floats and bools are refused, and the shape must be exactly (games,). For example,
// [1, 2, 3] becomes int64 and takes case 8, while [1, 2**70] becomes an object array whose element
// 1 raises a ValueError.
std::vector<std::int64_t> actions_of(py::handle actions, std::size_t games,
                                     const py::object& asarray, const char* what) {
    const std::string name = what;
    const std::string words = name + " must be whole numbers from 0 to 8";
    py::array given;
    if (py::isinstance<py::array>(actions)) {
        given = py::reinterpret_borrow<py::array>(actions);
    } else {
        try {
            given = asarray(actions);
        } catch (py::error_already_set& e) {
            if (is_fatal(e)) throw;
            throw py::type_error(words + ", one per game: numpy cannot read them (" +
                                 text_of(e.value()) + ")");
        }
    }
    const char kind = given.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'O') {
        throw py::type_error(words + ", not " + text_of(given.dtype()));
    }
    if (given.ndim() != 1 || static_cast<std::size_t>(given.shape(0)) != games) {
        throw std::invalid_argument(name + " must have shape (" + std::to_string(games) +
                                    ",), one per game, not " + text_of(given.attr("shape")));
    }
    std::vector<std::int64_t> out(games);
    if (kind == 'O') {  // Python's own numbers, too large for numpy, or other objects
        for (std::size_t i = 0; i < games; ++i) {
            const py::object value = given[py::int_(i)];
            try {
                // Each element's error is raised again with its index in front, for example
                // "actions[1]: ...", keeping the TypeError or ValueError class.
                out[i] = whole_number(value, ACTION_RULE);
            } catch (const py::type_error& e) {
                throw py::type_error(name + "[" + std::to_string(i) + "]: " + e.what());
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument(name + "[" + std::to_string(i) + "]: " + e.what());
            }
        }
        return out;
    }
    // In the machine's byte order, one after the other (as they mostly come).
    py::array packed = given;
    // A copy is made only when the array is strided or in the other byte order. Otherwise the
    // caller's memory is read in place.
    if ((given.flags() & py::array::c_style) == 0 || !in_native_order(given)) {
        const py::object native = given.dtype().attr("newbyteorder")("=");
        packed = py::module_::import("numpy").attr("ascontiguousarray")(given, native);
    }
    const void* data = packed.data();
    // The sign separates the unsigned types from the signed ones. For example, a uint16 array
    // gives -2 and an int16 array gives 2.
    switch (packed.itemsize() * (kind == 'u' ? -1 : 1)) {
        case 1:
            copy_actions<std::int8_t>(data, games, out, name);
            break;
        case 2:
            copy_actions<std::int16_t>(data, games, out, name);
            break;
        case 4:
            copy_actions<std::int32_t>(data, games, out, name);
            break;
        case 8:
            copy_actions<std::int64_t>(data, games, out, name);
            break;
        case -1:
            copy_actions<std::uint8_t>(data, games, out, name);
            break;
        case -2:
            copy_actions<std::uint16_t>(data, games, out, name);
            break;
        case -4:
            copy_actions<std::uint32_t>(data, games, out, name);
            break;
        case -8:
            copy_actions<std::uint64_t>(data, games, out, name);
            break;
        default:
            throw py::type_error(words + ", not " + text_of(given.dtype()));
    }
    return out;
}

// ---- Render modes ----

RenderMode render_mode_of(py::handle mode) {
    // None means no render mode. The names are compared exactly, so "ANSI" is refused with a
    // ValueError listing the modes.
    if (mode.is_none()) return RenderMode::None;
    const std::string words = "a render mode is one of: ansi human rgb_array";
    const std::string name = text_argument(mode, words);
    if (name == "ansi") return RenderMode::Ansi;
    if (name == "rgb_array") return RenderMode::RgbArray;
    if (name == "human") return RenderMode::Human;
    throw std::invalid_argument("there is no render mode '" + name +
                                "'; the render modes are: ansi human rgb_array");
}

// None, the one case the switch does not return for, maps to Python's None.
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
    // sys.stdout is looked up on each call, so a replaced stdout receives the text. No newline is
    // added.
    py::module_::import("sys").attr("stdout").attr("write")(text);
}

// ---- Recordings to a folder ----

RecordSetting record_setting_of(py::handle every, py::handle dir) {
    // every stays 0 when there is no dir: no recordings. A dir with every None gives 1, every
    // game. record_every without record_dir is refused.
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
    // An empty path, or one with an embedded NUL, is refused after the conversion.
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
    // The new reference goes into a py::handle, which never releases it, so each name lives as
    // long as the process.
    if (name == nullptr) throw py::error_already_set();
    return name;
}

}  // namespace

void make_names() {
    // Names is filled by position, so these strings must stay in the order of Names' fields.
    // make_names must run before anything reads names, such as field_of.
    names = Names{intern("map"),       intern("status"),   intern("level_messages"),
                  intern("seed"),      intern("ending"),   intern("killer"),
                  intern("hidden"),    intern("turn"),     intern("life"),
                  intern("energy"),    intern("max_life"), intern("guard_paren"),
                  intern("guard_amp"), intern("score"),    intern("level")};
}

const char* reward_name(Reward reward) {
    // Any Reward other than Win is named "score".
    return reward == Reward::Win ? "win" : "score";
}

const char* ending_name(std::uint8_t code) {
    // The raw byte from the engine's arrays is cast to Ending and named by the engine's own
    // ending_name.
    return delve::ending_name(static_cast<Ending>(code));
}

}  // namespace delve::env::binding
