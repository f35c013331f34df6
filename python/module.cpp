// The Python module delve._delve: a thin binding over the environment engine
// (src/env/env/). It checks every value it is handed before the engine sees it,
// converts types, releases the GIL around real work, and hands numpy the
// buffers the engine owns (read-only views, written again by every step; one
// game's observation is copied, for it is small and kept). The engine's
// errors come through with its words: std::invalid_argument as ValueError,
// std::logic_error as RuntimeError, RecordingError as OSError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "env/baselines.h"
#include "env/dataset.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/recorder.h"
#include "env/screen.h"
#include "env/vector_env.h"
#include "game/version.h"

namespace py = pybind11;

namespace delve::env {
namespace {

// ---- Numbers from Python ----

// What a value looks like, for a message: its str(), or its type's name
// when even that fails.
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

// An error Python raised that is not about the value: let it through.
bool is_fatal(const py::error_already_set& e) {
    return e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_SystemExit) ||
           e.matches(PyExc_MemoryError);
}

// A whole number from Python (an int, a numpy integer, a 0-d integer array),
// checked against `rule`: TypeError for anything else (bool included),
// ValueError out of the range, both in delve-lab's words.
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

// A str, or TypeError with `words` and the value.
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

enum class RenderMode : std::uint8_t { None, Ansi, RgbArray, Human };
constexpr const char* RENDER_MODES[] = {"ansi", "human", "rgb_array"};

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

// Writes `text` to sys.stdout, as print() would.
void print_text(const std::string& text) {
    py::module_::import("sys").attr("stdout").attr("write")(text);
}

// ---- Recordings to a folder ----

// record_every and record_dir, checked: none, or every N games to a folder.
struct RecordSetting {
    std::size_t every = 0;  // 0: no recordings written
    std::string dir;
};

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

// The keys of the dicts a step returns, made once: interned, and kept for
// the life of the interpreter, as interned strings are anyway.
struct Names {
    py::handle map, status, level_messages, seed, ending, killer, hidden;
    py::handle turn, life, energy, max_life, guard_paren, guard_amp, score, level;
};
Names names;

py::handle intern(const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) throw py::error_already_set();
    return name;
}

void make_names() {
    names = Names{intern("map"),       intern("status"),   intern("level_messages"),
                  intern("seed"),      intern("ending"),   intern("killer"),
                  intern("hidden"),    intern("turn"),     intern("life"),
                  intern("energy"),    intern("max_life"), intern("guard_paren"),
                  intern("guard_amp"), intern("score"),    intern("level")};
}

// ---- Views of the engine's buffers ----

// Keeps the engine alive for as long as numpy holds a view of its buffers.
template <typename Engine>
py::capsule owner_of(const std::shared_ptr<Engine>& engine) {
    return py::capsule(new std::shared_ptr<Engine>(engine),
                       [](void* p) { delete static_cast<std::shared_ptr<Engine>*>(p); });
}

// A read-only array over `data`, of `shape`, C order.
template <typename T>
py::array view_of(const T* data, std::vector<py::ssize_t> shape, const py::capsule& owner,
                  const py::dtype& dtype = py::dtype::of<T>()) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t stride = static_cast<py::ssize_t>(sizeof(T));
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] = stride;
        stride *= shape[d];
    }
    py::array array(dtype, std::move(shape), std::move(strides), data, owner);
    array.attr("flags").attr("writeable") = false;
    return array;
}

const char* reward_name(Reward reward) {
    return reward == Reward::Win ? "win" : "score";
}

const char* ending_name(std::uint8_t code) {
    switch (static_cast<Ending>(code)) {
        case Ending::None:
        case Ending::InputEnded:  // never a batch's
            break;
        case Ending::Victory:
            return "victory";
        case Ending::Starvation:
            return "starvation";
        case Ending::Fight:
            return "fight";
    }
    return nullptr;
}

// The arrays of a batch, made once: games first when `batched`.
struct BatchArrays {
    py::array map, status, level_messages;
    py::array reward, terminated, truncated;
    py::array seed, turn, life, energy, max_life, guard_paren, guard_amp, score, level, ending,
        killer;

    BatchArrays(const Batch& b, const py::capsule& owner, bool batched) {
        const auto n = static_cast<py::ssize_t>(b.size);
        auto shape = [&](std::vector<py::ssize_t> s) {
            if (batched) s.insert(s.begin(), n);
            return s;
        };
        const py::dtype boolean("bool");
        map = view_of(b.map.data(), shape({MAP_ROWS, MAP_COLS}), owner);
        status = view_of(b.status.data(), shape({STATUS_FIELDS}), owner);
        level_messages = view_of(b.level_messages.data(), shape({}), owner);
        reward = view_of(b.reward.data(), shape({}), owner);
        terminated = view_of(b.terminated.data(), shape({}), owner, boolean);
        truncated = view_of(b.truncated.data(), shape({}), owner, boolean);
        seed = view_of(b.seed.data(), shape({}), owner);
        turn = view_of(b.turn.data(), shape({}), owner);
        life = view_of(b.life.data(), shape({}), owner);
        energy = view_of(b.energy.data(), shape({}), owner);
        max_life = view_of(b.max_life.data(), shape({}), owner);
        guard_paren = view_of(b.guard_paren.data(), shape({}), owner);
        guard_amp = view_of(b.guard_amp.data(), shape({}), owner);
        score = view_of(b.score.data(), shape({}), owner);
        level = view_of(b.level.data(), shape({}), owner);
        ending = view_of(b.ending.data(), shape({}), owner);
        killer = view_of(b.killer.data(), shape({}), owner);
    }

    py::dict observation() const {
        py::dict obs;
        obs[names.map] = map;
        obs[names.status] = status;
        obs[names.level_messages] = level_messages;
        return obs;
    }

    // The observation as new arrays of its own, which the next step leaves
    // alone: one game's is small, and an agent keeps (obs, next_obs) pairs.
    py::dict observation_copy() const {
        py::dict obs;
        obs[names.map] = copy_of(map);
        obs[names.status] = copy_of(status);
        obs[names.level_messages] = copy_of(level_messages);
        return obs;
    }

  private:
    static py::array copy_of(const py::array& view) {
        py::array copy(view.dtype(),
                       std::vector<py::ssize_t>(view.shape(), view.shape() + view.ndim()));
        std::memcpy(copy.mutable_data(), view.data(), static_cast<std::size_t>(view.nbytes()));
        return copy;
    }
};

// ---- Pictures ----

// A new frame of `games` pictures, games first when `batched`.
py::array_t<std::uint8_t> new_frames(std::size_t games, bool batched) {
    std::vector<py::ssize_t> shape{FRAME_HEIGHT, FRAME_WIDTH, 3};
    if (batched) shape.insert(shape.begin(), static_cast<py::ssize_t>(games));
    return py::array_t<std::uint8_t>(shape);
}

// ---- One game ----

class PyEnv {
  public:
    PyEnv(py::handle reward, py::handle max_steps, py::handle render_mode, py::handle record_every,
          py::handle record_dir)
        : env_(std::make_shared<Env>(rules_of(reward, max_steps))),
          arrays_(env_->batch(), owner_of(env_), false),
          render_mode_(render_mode_of(render_mode)) {
        const RecordSetting record = record_setting_of(record_every, record_dir);
        if (record.every != 0) env_->record(record.every, record.dir);
    }

    py::tuple reset(py::handle seed) {
        check_open();
        env_->reset(seed_of(seed));
        if (render_mode_ == RenderMode::Human) print_text(screen_text(env_->batch(), 0));
        return py::make_tuple(arrays_.observation_copy(), info());
    }

    py::tuple step(py::handle action) {
        check_open();
        const long long chosen = whole_number(action, ACTION_RULE);
        const Batch& b = env_->batch();
        const std::int32_t turn = env_->started() ? b.turn[0] : 0;
        env_->step(chosen);
        // As the game prints: a step into rock draws nothing, and an ending
        // follows the last screen.
        if (render_mode_ == RenderMode::Human) {
            if (b.terminated[0] != 0) {
                print_text(ending_text(b, 0));
            } else if (b.turn[0] != turn) {
                print_text(screen_text(b, 0));
            }
        }
        return py::make_tuple(arrays_.observation_copy(), b.reward[0], b.terminated[0] != 0,
                              b.truncated[0] != 0, info());
    }

    py::object render() const {
        check_open();
        if (render_mode_ == RenderMode::None) return py::none();
        if (!env_->started()) throw std::logic_error(NOT_STARTED_MESSAGE);
        const Batch& b = env_->batch();
        switch (render_mode_) {
            case RenderMode::Ansi:
                return py::str(screen_text(b, 0));
            case RenderMode::RgbArray: {
                py::array_t<std::uint8_t> frame = new_frames(1, false);
                draw_frame(b, 0, frame.mutable_data());
                return frame;
            }
            case RenderMode::Human:
                print_text(screen_text(b, 0));
                break;
            case RenderMode::None:
                break;
        }
        return py::none();
    }

    std::string recording() const {
        check_open();
        return env_->recording();
    }

    void close() { env_->close(); }

    // The whole of the object, for pickle: the rules, the render mode, the
    // recordings' setting and count, and the game as its seed and keys.
    py::tuple state() const {
        check_open();
        const Batch& b = env_->batch();
        const GameRecorder* recorder = env_->recorder();
        return py::make_tuple(reward_name(env_->rules().reward), env_->rules().max_steps,
                              render_mode_name(render_mode_),
                              recorder == nullptr
                                  ? py::object(py::none())
                                  : py::object(py::make_tuple(recorder->every(), recorder->dir(),
                                                              recorder->finished_games())),
                              env_->started(), b.seed[0], py::bytes(b.keys[0]));
    }

    // Takes the recordings' setting and the game of a state() (the rules
    // and render mode are the constructor's).
    void restore(const py::tuple& state) {
        check_open();
        if (state.size() != 7) throw std::invalid_argument("this is not the state of an Env");
        const py::object record = state[3];
        if (!record.is_none()) {
            const auto setting = record.cast<std::tuple<std::size_t, std::string, std::uint64_t>>();
            env_->record(std::get<0>(setting), std::get<1>(setting), std::get<2>(setting));
        }
        if (state[4].cast<bool>()) env_->restore(seed_of(state[5]), state[6].cast<std::string>());
    }

    const char* reward() const { return reward_name(env_->rules().reward); }
    int max_steps() const { return env_->rules().max_steps; }
    py::object render_mode() const { return render_mode_name(render_mode_); }
    bool closed() const { return env_->closed(); }

  private:
    void check_open() const {
        if (env_->closed()) throw std::logic_error(CLOSED_MESSAGE);
    }

    py::dict info() const {
        const Batch& b = env_->batch();
        py::dict hidden;
        hidden[names.turn] = py::int_(b.turn[0]);
        hidden[names.life] = py::int_(b.life[0]);
        hidden[names.energy] = py::int_(b.energy[0]);
        hidden[names.max_life] = py::int_(b.max_life[0]);
        hidden[names.guard_paren] = py::int_(b.guard_paren[0]);
        hidden[names.guard_amp] = py::int_(b.guard_amp[0]);
        hidden[names.score] = py::int_(b.score[0]);
        hidden[names.level] = py::int_(b.level[0]);
        py::dict info;
        info[names.seed] = py::int_(b.seed[0]);
        const char* ending = ending_name(b.ending[0]);
        info[names.ending] = ending == nullptr ? py::object(py::none()) : py::str(ending);
        info[names.killer] = b.killer[0] == 0
                                 ? py::object(py::none())
                                 : py::str(std::string(1, static_cast<char>(b.killer[0])));
        info[names.hidden] = hidden;
        return info;
    }

    std::shared_ptr<Env> env_;
    BatchArrays arrays_;
    RenderMode render_mode_;
};

// ---- Many games ----

// One action per game, from anything numpy reads as a 1-d array of whole
// numbers, copied and checked: TypeError or ValueError, in the engine's
// words, for anything else.
template <typename T>
bool is_action_value(T value) {
    if constexpr (std::is_signed_v<T>) {
        return value >= 0 && value < static_cast<T>(ACTIONS);
    } else {
        return value < static_cast<T>(ACTIONS);
    }
}

template <typename T>
void copy_actions(const void* data, std::size_t games, std::vector<std::int64_t>& out) {
    const T* values = static_cast<const T*>(data);
    for (std::size_t i = 0; i < games; ++i) {
        const T value = values[i];
        if (!is_action_value(value)) {
            throw std::invalid_argument("actions[" + std::to_string(i) + "]: " +
                                        number_rule_message(ACTION_RULE, std::to_string(value)));
        }
        out[i] = static_cast<std::uint8_t>(value);  // 0 to 8 by now
    }
}

// Whether the bytes of `array` are in the machine's order.
bool in_native_order(const py::array& array) {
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

std::vector<std::int64_t> actions_of(py::handle actions, std::size_t games,
                                     const py::object& asarray) {
    const std::string words = "actions must be whole numbers from 0 to 8";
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
        throw std::invalid_argument("actions must have shape (" + std::to_string(games) +
                                    ",), one per game, not " + text_of(given.attr("shape")));
    }
    std::vector<std::int64_t> out(games);
    if (kind == 'O') {  // Python's own numbers, too large for numpy, or other objects
        for (std::size_t i = 0; i < games; ++i) {
            const py::object value = given[py::int_(i)];
            try {
                out[i] = whole_number(value, ACTION_RULE);
            } catch (const py::type_error& e) {
                throw py::type_error("actions[" + std::to_string(i) + "]: " + e.what());
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument("actions[" + std::to_string(i) + "]: " + e.what());
            }
        }
        return out;
    }
    // In the machine's byte order, one after the other (as they mostly come).
    py::array packed = given;
    if ((given.flags() & py::array::c_style) == 0 || !in_native_order(given)) {
        const py::object native = given.dtype().attr("newbyteorder")("=");
        packed = py::module_::import("numpy").attr("ascontiguousarray")(given, native);
    }
    const void* data = packed.data();
    switch (packed.itemsize() * (kind == 'u' ? -1 : 1)) {
        case 1:
            copy_actions<std::int8_t>(data, games, out);
            break;
        case 2:
            copy_actions<std::int16_t>(data, games, out);
            break;
        case 4:
            copy_actions<std::int32_t>(data, games, out);
            break;
        case 8:
            copy_actions<std::int64_t>(data, games, out);
            break;
        case -1:
            copy_actions<std::uint8_t>(data, games, out);
            break;
        case -2:
            copy_actions<std::uint16_t>(data, games, out);
            break;
        case -4:
            copy_actions<std::uint32_t>(data, games, out);
            break;
        case -8:
            copy_actions<std::uint64_t>(data, games, out);
            break;
        default:
            throw py::type_error(words + ", not " + text_of(given.dtype()));
    }
    return out;
}

// The seeds of a reset: one for the first game (the others follow it), or
// one per game (None: the next not yet played), or none.
struct ResetSeeds {
    bool per_game = false;
    std::optional<std::uint32_t> first;
    std::vector<std::optional<std::uint32_t>> each;
};

ResetSeeds reset_seeds_of(py::handle seed) {
    ResetSeeds seeds;
    if (seed.is_none()) return seeds;
    const bool listed =
        PyList_Check(seed.ptr()) != 0 || PyTuple_Check(seed.ptr()) != 0 ||
        (py::isinstance<py::array>(seed) && py::reinterpret_borrow<py::array>(seed).ndim() == 1);
    if (!listed) {
        seeds.first = seed_of(seed);
        return seeds;
    }
    seeds.per_game = true;
    const py::sequence list = py::reinterpret_borrow<py::sequence>(seed);
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        const py::object one = list[i];
        if (one.is_none()) {
            seeds.each.emplace_back();
            continue;
        }
        try {
            seeds.each.emplace_back(seed_of(one));
        } catch (const py::type_error& e) {
            throw py::type_error("seed[" + std::to_string(i) + "]: " + e.what());
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("seed[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return seeds;
}

class PyVectorEnv {
  public:
    PyVectorEnv(py::handle num_envs, py::handle seed, py::handle threads, py::handle reward,
                py::handle max_steps, py::handle render_mode, py::handle record_every,
                py::handle record_dir)
        : engine_(make_engine(num_envs, seed, threads, reward, max_steps)),
          arrays_(engine_->batch(), owner_of(engine_), true),
          render_mode_(render_mode_of(render_mode)) {
        const RecordSetting record = record_setting_of(record_every, record_dir);
        if (record.every != 0) engine_->record(record.every, record.dir);
        // Gymnasium's convention for vector infos: "_key" says which games
        // have "key"; here every game has every key.
        const auto n = static_cast<py::ssize_t>(engine_->size());
        auto all = py::array(py::dtype("bool"), std::vector<py::ssize_t>{n});
        all.attr("fill")(true);
        all.attr("flags").attr("writeable") = false;
        everywhere_ = all;
        hidden_ = hidden_info();
        info_ = top_info();
        asarray_ = py::module_::import("numpy").attr("asarray");
    }

    py::tuple reset(py::handle seed, py::handle options) {
        check_open();
        if (!options.is_none()) {
            if (PyDict_Check(options.ptr()) == 0) {
                throw py::type_error("reset's options are a dict, not " + text_of(options));
            }
            if (py::len(options) != 0) {
                throw std::invalid_argument("VectorEnv.reset takes no options");
            }
        }
        const ResetSeeds seeds = reset_seeds_of(seed);
        locked([&] {
            if (seeds.per_game) {
                engine_->reset(std::span<const std::optional<std::uint32_t>>(seeds.each));
            } else {
                engine_->reset(seeds.first);
            }
        });
        if (render_mode_ == RenderMode::Human) show_all();
        return py::make_tuple(arrays_.observation(), info());
    }

    py::tuple step(py::handle actions) {
        check_open();
        // Copied here, with the GIL held: another Python thread may change
        // the caller's array once it is released.
        const std::vector<std::int64_t> chosen = actions_of(actions, engine_->size(), asarray_);
        locked([&] { engine_->step(chosen); });
        if (render_mode_ == RenderMode::Human) show_all();
        return py::make_tuple(arrays_.observation(), arrays_.reward, arrays_.terminated,
                              arrays_.truncated, info());
    }

    py::object render() {
        check_open();
        if (render_mode_ == RenderMode::None) return py::none();
        if (!engine_->started()) throw std::logic_error(NOT_STARTED_MESSAGE);
        const std::size_t n = engine_->size();
        switch (render_mode_) {
            case RenderMode::Ansi: {
                const std::vector<std::string> texts = screen_texts();
                py::tuple screens(n);
                for (std::size_t i = 0; i < n; ++i) screens[i] = py::str(texts[i]);
                return screens;
            }
            case RenderMode::RgbArray: {
                py::array_t<std::uint8_t> frames = new_frames(n, true);
                std::uint8_t* out = frames.mutable_data();
                locked([&] {
                    for (std::size_t i = 0; i < n; ++i) {
                        draw_frame(engine_->batch(), i, out + i * FRAME_BYTES);
                    }
                });
                return frames;
            }
            case RenderMode::Human:
                show_all();
                break;
            case RenderMode::None:
                break;
        }
        return py::none();
    }

    std::string recording(py::handle game) {
        check_open();
        const auto i = static_cast<std::size_t>(whole_number(
            game,
            NumberRule{0, static_cast<long long>(engine_->size()) - 1, "a game of the batch"}));
        std::string text;
        locked([&] { text = engine_->recording(i); });
        return text;
    }

    void close() {
        locked([&] { engine_->close(); }, false);
    }

    // The whole of the object, for pickle: its settings, the next seed not
    // yet played, and every game as its seed and keys.
    py::tuple state() {
        check_open();
        std::vector<std::uint32_t> seeds;
        std::vector<std::string> keys;
        locked([&] {
            const Batch& b = engine_->batch();
            seeds.assign(b.seed.begin(), b.seed.end());
            keys = b.keys;
        });
        py::list game_keys;
        for (const std::string& k : keys) game_keys.append(py::bytes(k));
        const GameRecorder* recorder = engine_->recorder();
        return py::make_tuple(
            engine_->size(), engine_->threads(), reward_name(engine_->rules().reward),
            engine_->rules().max_steps, render_mode_name(render_mode_),
            recorder == nullptr ? py::object(py::none())
                                : py::object(py::make_tuple(recorder->every(), recorder->dir(),
                                                            recorder->finished_games())),
            engine_->next_seed(), engine_->started(), seeds, game_keys);
    }

    static std::unique_ptr<PyVectorEnv> from_state(const py::tuple& state) {
        if (state.size() != 10) throw std::invalid_argument("this is not the state of a VectorEnv");
        auto vector = std::make_unique<PyVectorEnv>(state[0], state[6], state[1], state[2],
                                                    state[3], state[4], py::none(), py::none());
        const py::object record = state[5];
        if (!record.is_none()) {
            const auto setting = record.cast<std::tuple<std::size_t, std::string, std::uint64_t>>();
            vector->engine_->record(std::get<0>(setting), std::get<1>(setting),
                                    std::get<2>(setting));
        }
        if (state[7].cast<bool>()) {
            const auto seeds = state[8].cast<std::vector<std::uint32_t>>();
            const auto keys = state[9].cast<std::vector<std::string>>();
            vector->engine_->restore(seeds, keys, seed_of(state[6]));
        }
        return vector;
    }

    std::size_t num_envs() const { return engine_->size(); }
    int threads() const { return engine_->threads(); }
    const char* reward() const { return reward_name(engine_->rules().reward); }
    int max_steps() const { return engine_->rules().max_steps; }
    py::object render_mode() const { return render_mode_name(render_mode_); }
    bool closed() const { return engine_->closed(); }

  private:
    static std::shared_ptr<VectorEnv> make_engine(py::handle num_envs, py::handle seed,
                                                  py::handle threads, py::handle reward,
                                                  py::handle max_steps) {
        const auto games = static_cast<std::size_t>(whole_number(num_envs, GAMES_RULE));
        std::optional<std::uint32_t> first;
        if (!seed.is_none()) first = seed_of(seed);
        const int jobs = threads.is_none() ? 0 : static_cast<int>(whole_number(threads, JOBS_RULE));
        const StepRules rules = rules_of(reward, max_steps);
        return std::make_shared<VectorEnv>(games, first, jobs, rules);
    }

    void check_open() const {
        if (engine_->closed()) throw std::logic_error(CLOSED_MESSAGE);
    }

    // Runs `work` on the engine without the GIL, one thread at a time: two
    // Python threads may call at once, and the second waits for the first.
    // The engine must be open still once the wait is over.
    void locked(const std::function<void()>& work, bool open = true) {
        std::exception_ptr failed;
        {
            py::gil_scoped_release free;
            const std::lock_guard<std::mutex> one_at_a_time(stepping_);
            try {
                if (open && engine_->closed()) throw std::logic_error(CLOSED_MESSAGE);
                work();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        if (failed) std::rethrow_exception(failed);
    }

    std::vector<std::string> screen_texts() {
        std::vector<std::string> texts(engine_->size());
        locked([&] {
            for (std::size_t i = 0; i < texts.size(); ++i)
                texts[i] = screen_text(engine_->batch(), i);
        });
        return texts;
    }

    // Every game's screen, each under a line that names it.
    void show_all() {
        const std::vector<std::string> texts = screen_texts();
        std::string all;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            all += "game " + std::to_string(i) + "\n" + texts[i];
            if (texts[i].back() != '\n') all += '\n';
        }
        print_text(all);
    }

    // The infos hold the same arrays at every step: made once, and handed
    // out as copies of the dicts, which a caller may change.
    py::dict hidden_info() const {
        py::dict hidden;
        const std::pair<py::handle, const py::array*> fields[] = {
            {names.turn, &arrays_.turn},
            {names.life, &arrays_.life},
            {names.energy, &arrays_.energy},
            {names.max_life, &arrays_.max_life},
            {names.guard_paren, &arrays_.guard_paren},
            {names.guard_amp, &arrays_.guard_amp},
            {names.score, &arrays_.score},
            {names.level, &arrays_.level}};
        for (const auto& [name, array] : fields) {
            hidden[name] = *array;
            hidden[py::str("_") + py::str(name)] = everywhere_;
        }
        return hidden;
    }

    py::dict top_info() const {
        py::dict fields;
        fields[names.seed] = arrays_.seed;
        fields["_seed"] = everywhere_;
        fields[names.ending] = arrays_.ending;
        fields["_ending"] = everywhere_;
        fields[names.killer] = arrays_.killer;
        fields["_killer"] = everywhere_;
        fields["_hidden"] = everywhere_;
        return fields;
    }

    static py::dict copy_of(const py::dict& dict) {
        PyObject* copy = PyDict_Copy(dict.ptr());
        if (copy == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::dict>(copy);
    }

    py::dict info() const {
        py::dict info = copy_of(info_);
        info[names.hidden] = copy_of(hidden_);
        return info;
    }

    std::shared_ptr<VectorEnv> engine_;
    BatchArrays arrays_;
    RenderMode render_mode_;
    py::array everywhere_;
    py::dict hidden_;
    py::dict info_;
    py::object asarray_;  // numpy.asarray
    // Without the GIL, two Python threads could step the games at once: the
    // second waits for the first.
    std::mutex stepping_;
};

// ---- Bots and the solver ----

// The map, status and level messages of one game of an observation, single
// or batched, checked for their dtypes and shapes; the arrays are read where
// they are when they are C-contiguous, as the environments make them.
struct ObservedScreen {
    py::array map_array, status_array, messages_array;  // kept alive while read
    const std::uint8_t* map = nullptr;
    const std::int32_t* status = nullptr;
    int level_messages = 0;
};

const char* const OBSERVATION_WORDS =
    "an observation is a dict with \"map\", \"status\" and \"level_messages\"";

// The array numpy makes of obs[key]: TypeError when there is no such key, or
// numpy cannot make one of it.
py::array field_of(py::handle obs, py::handle key) {
    if (PyDict_Check(obs.ptr()) == 0) {
        throw py::type_error(std::string(OBSERVATION_WORDS) + ", not " + text_of(obs));
    }
    PyObject* value = PyDict_GetItemWithError(obs.ptr(), key.ptr());
    if (value == nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(OBSERVATION_WORDS) + ": \"" + text_of(key) +
                             "\" is missing");
    }
    try {
        return py::module_::import("numpy").attr("asarray")(py::handle(value));
    } catch (py::error_already_set& e) {
        if (is_fatal(e)) throw;
        throw py::type_error("an observation's \"" + text_of(key) +
                             "\" is an array, as the environments make it: numpy cannot read " +
                             text_of(value) + " (" + text_of(e.value()) + ")");
    }
}

bool is_of(const py::array& array, char kind, py::ssize_t size) {
    return array.dtype().kind() == kind && array.itemsize() == size;
}

ObservedScreen screen_of(py::handle obs, py::handle game) {
    ObservedScreen screen;
    screen.map_array = field_of(obs, names.map);
    screen.status_array = field_of(obs, names.status);
    screen.messages_array = field_of(obs, names.level_messages);
    const py::array& map = screen.map_array;
    const py::array& status = screen.status_array;
    const py::array& messages = screen.messages_array;
    if (!is_of(map, 'u', 1) || !is_of(status, 'i', 4)) {
        throw py::type_error(
            "an observation's \"map\" is uint8 and its \"status\" int32, as the "
            "environments make them");
    }
    const bool batched = map.ndim() == 3;
    const py::ssize_t games = batched ? map.shape(0) : 1;
    if (map.ndim() != (batched ? 3 : 2) || map.shape(batched ? 1 : 0) != MAP_ROWS ||
        map.shape(batched ? 2 : 1) != MAP_COLS || status.ndim() != (batched ? 2 : 1) ||
        status.shape(batched ? 1 : 0) != STATUS_FIELDS || messages.ndim() != (batched ? 1 : 0) ||
        (batched && (status.shape(0) != games || messages.shape(0) != games))) {
        throw std::invalid_argument(
            "an observation's \"map\" has shape (22, 78), its \"status\" (4,) and its "
            "\"level_messages\" (), or all of them the games of a batch first");
    }
    py::ssize_t i = 0;
    if (batched) {
        if (game.is_none()) {
            throw std::invalid_argument("a batch of observations needs the game: act(obs, game)");
        }
        i = static_cast<py::ssize_t>(
            whole_number(game, NumberRule{0, games - 1, "a game of the batch"}));
    }
    // Our own arrays are C-contiguous; anything else is made so.
    screen.map_array = py::array_t<std::uint8_t, py::array::c_style>::ensure(map);
    screen.status_array = py::array_t<std::int32_t, py::array::c_style>::ensure(status);
    if (!screen.map_array || !screen.status_array) {
        PyErr_Clear();
        throw py::type_error("an observation's \"map\" and \"status\" are arrays numpy can read");
    }
    screen.map =
        static_cast<const std::uint8_t*>(screen.map_array.data()) + i * MAP_ROWS * MAP_COLS;
    screen.status =
        static_cast<const std::int32_t*>(screen.status_array.data()) + i * STATUS_FIELDS;
    const NumberRule count{0, 1, "a count of level messages"};
    if (is_of(messages, 'i', 4) && (messages.flags() & py::array::c_style) != 0) {
        screen.level_messages = static_cast<int>(
            check_range(count, static_cast<const std::int32_t*>(messages.data())[i]));
    } else {
        screen.level_messages = static_cast<int>(
            whole_number(batched ? messages[py::int_(i)] : py::object(messages), count));
    }
    return screen;
}

// ---- Datasets ----

// The games of a dataset as delve.Dataset read them from its file: their
// seeds, actions and endings. Replays them on a pool of threads, without
// the GIL: to check that each ends as its row says, and into the arrays of
// a window of transitions.
class DatasetGames {
  public:
    DatasetGames(const py::array_t<std::uint32_t, py::array::c_style>& seeds,
                 const py::array_t<std::int64_t, py::array::c_style>& steps, const py::list& packed,
                 const py::array_t<std::int32_t, py::array::c_style>& ends) {
        const auto count = static_cast<std::size_t>(seeds.size());
        if (static_cast<std::size_t>(steps.size()) != count || py::len(packed) != count ||
            ends.ndim() != 2 || static_cast<std::size_t>(ends.shape(0)) != count ||
            ends.shape(1) != 7) {
            throw py::value_error("the dataset's columns differ in length");
        }
        seeds_.assign(seeds.data(), seeds.data() + count);
        offsets_.reserve(count + 1);
        offsets_.push_back(0);
        std::vector<std::uint8_t> actions;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t n = steps.data()[i];
            const py::bytes bytes = py::reinterpret_borrow<py::object>(packed[i]);
            std::string error;
            if (n < 1 || !unpack_actions(std::string_view(bytes), static_cast<std::size_t>(n),
                                         actions, error)) {
                throw py::value_error("the game of seed " + std::to_string(seeds_[i]) +
                                      (n < 1 ? std::string(" has no steps") : ": " + error));
            }
            actions_.insert(actions_.end(), actions.begin(), actions.end());
            offsets_.push_back(actions_.size());
            const std::int32_t* row = ends.data() + i * 7;
            GameEnd end;
            end.ending = static_cast<Ending>(row[0]);
            end.killer = static_cast<char>(row[1]);
            end.floor = row[2];
            end.score = row[3];
            end.turns = row[4];
            end.life = row[5];
            end.energy = row[6];
            ends_.push_back(end);
        }
    }

    std::size_t size() const { return seeds_.size(); }
    std::size_t transitions() const { return actions_.size(); }

    py::array_t<std::int64_t> steps() const {
        py::array_t<std::int64_t> out(static_cast<py::ssize_t>(size()));
        for (std::size_t i = 0; i < size(); ++i)
            out.mutable_data()[i] = static_cast<std::int64_t>(offsets_[i + 1] - offsets_[i]);
        return out;
    }

    // The indices of the games that do not replay to their rows' endings.
    std::vector<std::size_t> out_of_sync(int threads) {
        std::vector<ReplayJob> jobs;
        for (std::size_t i = 0; i < size(); ++i) jobs.push_back(job(i, 0));
        py::gil_scoped_release free;
        return check_games(pool(threads), jobs, ends_);
    }

    // Replays the games `order` (indices, in that order) into the arrays,
    // which hold exactly their steps, one row each.
    // `rows_of`, when not None, puts the k-th transition in row rows_of[k]:
    // a permutation of the rows.
    void fill(const py::array_t<std::int64_t, py::array::c_style>& order, const py::dict& out,
              bool score, int threads, const py::object& rows_of) {
        std::vector<ReplayJob> jobs;
        std::size_t rows = 0;
        for (py::ssize_t k = 0; k < order.size(); ++k) {
            const std::int64_t i = order.data()[k];
            if (i < 0 || static_cast<std::size_t>(i) >= size())
                throw py::index_error("no game " + std::to_string(i) + " in the dataset");
            jobs.push_back(job(static_cast<std::size_t>(i), rows));
            rows += jobs.back().actions.size();
        }
        TransitionArrays arrays{};
        arrays.rows = rows;
        arrays.map = column<std::uint8_t>(out, "map", rows * MAP_CELLS);
        arrays.status = column<std::int32_t>(out, "status", rows * STATUS_FIELDS);
        arrays.level_messages = column<std::int32_t>(out, "level_messages", rows);
        arrays.action = column<std::uint8_t>(out, "action", rows);
        arrays.reward = column<float>(out, "reward", rows);
        arrays.terminated = column<std::uint8_t>(out, "terminated", rows);
        arrays.seed = column<std::uint32_t>(out, "seed", rows);
        arrays.turn = column<std::int32_t>(out, "turn", rows);
        py::array_t<std::uint32_t, py::array::c_style> permutation;
        if (!rows_of.is_none()) {
            permutation = rows_of.cast<py::array_t<std::uint32_t, py::array::c_style>>();
            if (static_cast<std::size_t>(permutation.size()) != rows)
                throw py::value_error("the permutation does not fit the transitions");
            std::vector<std::uint8_t> seen(rows);
            for (std::size_t k = 0; k < rows; ++k) {
                const std::uint32_t row = permutation.data()[k];
                if (row >= rows || seen[row] != 0)
                    throw py::value_error("rows_of is not a permutation of the rows");
                seen[row] = 1;
            }
            arrays.rows_of = permutation.data();
        }
        py::gil_scoped_release free;
        replay_transitions(pool(threads), jobs, score ? Reward::Score : Reward::Win, arrays);
    }

  private:
    ReplayJob job(std::size_t i, std::size_t first_row) const {
        return ReplayJob{seeds_[i],
                         std::span<const std::uint8_t>(actions_.data() + offsets_[i],
                                                       offsets_[i + 1] - offsets_[i]),
                         first_row};
    }

    // The array `name` of `out`: writable, C-ordered, of T and `size` items.
    template <typename T>
    static T* column(const py::dict& out, const char* name, std::size_t size) {
        py::array array = out[name];
        if (!py::isinstance<py::array_t<T>>(array) || (array.flags() & py::array::c_style) == 0 ||
            !array.writeable() || static_cast<std::size_t>(array.size()) != size) {
            throw py::value_error(std::string("the array '") + name +
                                  "' does not fit the transitions");
        }
        return static_cast<T*>(array.mutable_data());
    }

    ThreadPool& pool(int threads) {
        const int wanted =
            threads > 0 ? threads
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (!pool_ || pool_->threads() != wanted) pool_ = std::make_unique<ThreadPool>(wanted);
        return *pool_;
    }

    std::vector<std::uint32_t> seeds_;
    std::vector<std::uint8_t> actions_;
    std::vector<std::size_t> offsets_;  // game i's actions: offsets_[i] to offsets_[i + 1]
    std::vector<GameEnd> ends_;
    std::unique_ptr<ThreadPool> pool_;
};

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
}  // namespace delve::env

PYBIND11_MODULE(_delve, m) {
    using namespace delve::env;
    m.doc() = "The engine of delve's environments; use the package delve.";
    make_names();
    py::register_exception<RecordingError>(m, "RecordingError", PyExc_OSError);
    m.attr("GAME_VERSION") = delve::GAME_VERSION;
    m.attr("MAP_ROWS") = delve::MAP_ROWS;
    m.attr("MAP_COLS") = delve::MAP_COLS;
    m.attr("ACTIONS") = ACTIONS;
    m.attr("BOTS") = py::tuple(py::str(bot_names()).attr("split")());
    // What VectorEnv's info["ending"] codes stand for, by code; Env's info names them.
    py::list endings;
    using delve::Ending;
    for (const Ending code : {Ending::None, Ending::Victory, Ending::Starvation, Ending::Fight}) {
        const char* name = ending_name(static_cast<std::uint8_t>(code));
        endings.append(name == nullptr ? py::object(py::none()) : py::str(name));
    }
    m.attr("ENDINGS") = py::tuple(endings);
    py::list modes;
    for (const char* mode : RENDER_MODES) modes.append(mode);
    m.attr("RENDER_MODES") = py::tuple(modes);
    m.attr("FRAME_SHAPE") = py::make_tuple(FRAME_HEIGHT, FRAME_WIDTH, 3);

    // The bounds of one game's observation, (low, high) per key, as arrays
    // of its dtype and shape: what a screen can show.
    {
        const py::module_ np = py::module_::import("numpy");
        auto filled = [&](const char* dtype, const py::tuple& shape, long long value) {
            return np.attr("full")(shape, value, dtype);
        };
        const py::tuple map_shape = py::make_tuple(delve::MAP_ROWS, delve::MAP_COLS);
        py::array_t<std::int32_t> low(STATUS_FIELDS);
        py::array_t<std::int32_t> high(STATUS_FIELDS);
        for (py::ssize_t f = 0; f < STATUS_FIELDS; ++f) {
            low.mutable_at(f) = STATUS_LOW[f];
            high.mutable_at(f) = STATUS_HIGH[f];
        }
        py::dict bounds;
        bounds["map"] = py::make_tuple(filled("uint8", map_shape, GLYPH_LOW),
                                       filled("uint8", map_shape, GLYPH_HIGH));
        bounds["status"] = py::make_tuple(low, high);
        bounds["level_messages"] = py::make_tuple(filled("int32", py::tuple(), 0),
                                                  filled("int32", py::tuple(), LEVEL_MESSAGES_MAX));
        for (auto item : bounds) {
            for (auto array : item.second) array.attr("flags").attr("writeable") = false;
        }
        m.attr("OBSERVATION_BOUNDS") = bounds;
    }

    py::class_<PyEnv>(m, "Env")
        .def(py::init<py::handle, py::handle, py::handle, py::handle, py::handle>(),
             py::arg("reward") = "win", py::arg("max_steps") = 10000,
             py::arg("render_mode") = py::none(), py::arg("record_every") = py::none(),
             py::arg("record_dir") = py::none())
        .def("_reset", &PyEnv::reset, py::arg("seed"))
        .def("step", &PyEnv::step, py::arg("action"),
             "Plays the key '1' + action (0 to 8); returns (obs, reward, terminated, truncated, "
             "info).")
        .def("render", &PyEnv::render,
             "The screen in the render mode: 'ansi' its text, 'rgb_array' a picture, 'human' "
             "prints it; None without a render mode.")
        .def("recording", &PyEnv::recording,
             "The game so far in delve-lab's recording format, for delve-lab replay.")
        .def("close", &PyEnv::close, "Ends the environment: any later call but close raises.")
        .def("_state", &PyEnv::state)
        .def("_restore", &PyEnv::restore)
        .def_property_readonly("reward", &PyEnv::reward)
        .def_property_readonly("max_steps", &PyEnv::max_steps)
        .def_property_readonly("render_mode", &PyEnv::render_mode)
        .def_property_readonly("closed", &PyEnv::closed);

    py::class_<PyVectorEnv>(m, "VectorEnv", R"(Many games, stepped at once on a pool of threads.

VectorEnv(num_envs, seed=None, threads=None, reward="win", max_steps=10000,
render_mode=None, record_every=None, record_dir=None): game i plays seed + i;
without a seed, the first is drawn from the operating system. The
observations, rewards, flags and infos are read-only arrays of the engine's
own, the games first, written again in place by every step. A game that ends
starts again on the next step with the next seed not yet played: that step
ignores its action and returns its first screen, reward 0 (Gymnasium's
next-step autoreset). The results do not depend on threads.)")
        .def(py::init<py::handle, py::handle, py::handle, py::handle, py::handle, py::handle,
                      py::handle, py::handle>(),
             py::arg("num_envs"), py::arg("seed") = py::none(), py::arg("threads") = py::none(),
             py::arg("reward") = "win", py::arg("max_steps") = 10000,
             py::arg("render_mode") = py::none(), py::arg("record_every") = py::none(),
             py::arg("record_dir") = py::none())
        .def("reset", &PyVectorEnv::reset, py::kw_only(), py::arg("seed") = py::none(),
             py::arg("options") = py::none(),
             "Starts every game afresh, from seed, seed + 1, ..., from a list of one seed per "
             "game, or, without a seed, from the next seeds not yet played; returns (obs, "
             "infos).")
        .def("step", &PyVectorEnv::step, py::arg("actions"),
             "One action (0 to 8) for every game; returns (obs, rewards, terminations, "
             "truncations, infos).")
        .def("render", &PyVectorEnv::render,
             "Every game's screen in the render mode: 'ansi' a tuple of texts, 'rgb_array' an "
             "array of pictures, games first, 'human' prints them; None without a render mode.")
        .def("recording", &PyVectorEnv::recording, py::arg("game"),
             "Game i so far in delve-lab's recording format, for delve-lab replay.")
        .def("close", &PyVectorEnv::close,
             "Stops the pool's threads: any later call but close raises.")
        .def(py::pickle([](PyVectorEnv& vector) { return vector.state(); },
                        [](const py::tuple& state) { return PyVectorEnv::from_state(state); }))
        .def("__deepcopy__", [](PyVectorEnv& vector,
                                py::handle) { return PyVectorEnv::from_state(vector.state()); })
        .def_property_readonly("num_envs", &PyVectorEnv::num_envs)
        .def_property_readonly("threads", &PyVectorEnv::threads)
        .def_property_readonly("reward", &PyVectorEnv::reward)
        .def_property_readonly("max_steps", &PyVectorEnv::max_steps)
        .def_property_readonly("render_mode", &PyVectorEnv::render_mode)
        .def_property_readonly("closed", &PyVectorEnv::closed);

    py::class_<BotPlayer>(m, "Bot", R"(One of delve-lab's bots: Bot(name), name in BOTS.

act(obs) gives its action for a game's observation, act(obs, i) for game i of
a batch; it remembers the screens of its game: reset() before another.)")
        .def(py::init([](py::handle name) {
                 return std::make_unique<BotPlayer>(
                     text_argument(name, "a bot's name is one of: " + bot_names()));
             }),
             py::arg("name"))
        .def_property_readonly("name", &BotPlayer::name)
        .def(
            "act",
            [](BotPlayer& bot, py::handle obs, py::handle game) {
                const ObservedScreen screen = screen_of(obs, game);
                return bot.act(screen.map, screen.status, screen.level_messages);
            },
            py::arg("obs"), py::arg("game") = py::none())
        .def("reset", &BotPlayer::reset)
        .def(py::pickle(
            [](const BotPlayer& bot) {
                return py::make_tuple(bot.name(), py::bytes(bot.screens()));
            },
            [](const py::tuple& state) {
                if (state.size() != 2) throw std::invalid_argument("this is not a bot's state");
                auto bot = std::make_unique<BotPlayer>(state[0].cast<std::string>());
                bot->restore(state[1].cast<std::string>());
                return bot;
            }))
        .def("__deepcopy__", [](const BotPlayer& bot, py::handle) {
            auto copy = std::make_unique<BotPlayer>(bot.name());
            copy->restore(bot.screens());
            return copy;
        });

    m.attr("DATASET_FORMAT") = DATASET_FORMAT;
    m.attr("HELD_OUT_FIRST") = HELD_OUT_FIRST;
    m.attr("HELD_OUT_COUNT") = HELD_OUT_COUNT;
    py::class_<DatasetGames>(m, "_DatasetGames")
        .def(py::init<const py::array_t<std::uint32_t, py::array::c_style>&,
                      const py::array_t<std::int64_t, py::array::c_style>&, const py::list&,
                      const py::array_t<std::int32_t, py::array::c_style>&>(),
             py::arg("seeds"), py::arg("steps"), py::arg("actions"), py::arg("ends"))
        .def("__len__", &DatasetGames::size)
        .def_property_readonly("transitions", &DatasetGames::transitions)
        .def("steps", &DatasetGames::steps)
        .def("out_of_sync", &DatasetGames::out_of_sync, py::arg("threads"))
        .def("fill", &DatasetGames::fill, py::arg("order"), py::arg("out"), py::arg("score"),
             py::arg("threads"), py::arg("rows_of") = py::none());
    m.def("_solve", &solve, py::arg("seed"), py::kw_only(), py::arg("beam") = 400,
          py::arg("max_states") = 3000000, py::arg("max_seconds") = 30);
}
