// The Python module delve._delve: a thin binding over the environment engine
// (src/env/). It converts types, releases the GIL around real work, and
// hands numpy the buffers the engine owns (read-only views, written again by
// every step; one game's observation is copied, for it is small and kept). The engine's errors come
// through with its words: std::invalid_argument as ValueError, std::logic_error as RuntimeError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "env/baselines.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/vector_env.h"
#include "game/version.h"

namespace py = pybind11;

namespace delve::env {
namespace {

// ---- Numbers from Python ----

// A whole number from Python (an int, a numpy integer, a 0-d integer array),
// checked against `rule`: TypeError for anything else (bool included),
// ValueError out of the range, both in delve-lab's words.
long long whole_number(py::handle value, const NumberRule& rule) {
    py::int_ number;
    if (PyLong_CheckExact(value.ptr()) != 0) {  // the common case, quickly
        number = py::reinterpret_borrow<py::int_>(value);
    } else {
        const py::object numpy_bool = py::module_::import("numpy").attr("bool_");
        const bool is_bool = PyBool_Check(value.ptr()) != 0 || py::isinstance(value, numpy_bool) ||
                             (py::isinstance<py::array>(value) &&
                              py::reinterpret_borrow<py::array>(value).dtype().kind() == 'b');
        PyObject* index = is_bool ? nullptr : PyNumber_Index(value.ptr());
        if (index == nullptr) {
            PyErr_Clear();
            throw py::type_error(number_rule_message(rule, py::str(value).cast<std::string>()));
        }
        number = py::reinterpret_steal<py::int_>(index);
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        throw std::invalid_argument(number_rule_message(rule, py::str(number).cast<std::string>()));
    }
    return check_range(rule, v);
}

std::uint32_t seed_of(py::handle value) {
    return static_cast<std::uint32_t>(whole_number(value, SEED_RULE));
}

StepRules rules_of(const std::string& reward, py::handle max_steps) {
    return StepRules{reward_named(reward),
                     static_cast<int>(whole_number(max_steps, MAX_STEPS_RULE))};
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
    switch (static_cast<EndingCode>(code)) {
        case EndingCode::None:
            break;
        case EndingCode::Victory:
            return "victory";
        case EndingCode::Starvation:
            return "starvation";
        case EndingCode::Fight:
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

// ---- One game ----

class PyEnv {
  public:
    PyEnv(const std::string& reward, py::handle max_steps)
        : env_(std::make_shared<Env>(rules_of(reward, max_steps))),
          arrays_(env_->batch(), owner_of(env_), false) {}

    py::tuple reset(py::handle seed) {
        env_->reset(seed_of(seed));
        return py::make_tuple(arrays_.observation_copy(), info());
    }

    py::tuple step(py::handle action) {
        env_->step(whole_number(action, ACTION_RULE));
        const Batch& b = env_->batch();
        return py::make_tuple(arrays_.observation_copy(), b.reward[0], b.terminated[0] != 0,
                              b.truncated[0] != 0, info());
    }

    std::string recording() const { return env_->recording(); }
    const char* reward() const { return reward_name(env_->rules().reward); }
    int max_steps() const { return env_->rules().max_steps; }

  private:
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
};

// ---- Many games ----

class PyVectorEnv {
  public:
    PyVectorEnv(py::handle num_envs, py::handle seed, py::handle threads, const std::string& reward,
                py::handle max_steps)
        : engine_(std::make_shared<VectorEnv>(
              static_cast<std::size_t>(whole_number(num_envs, GAMES_RULE)), seed_of(seed),
              threads.is_none() ? 0 : static_cast<int>(whole_number(threads, JOBS_RULE)),
              rules_of(reward, max_steps))),
          arrays_(engine_->batch(), owner_of(engine_), true) {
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
        if (!options.is_none() && py::len(options) != 0) {
            throw std::invalid_argument("VectorEnv.reset takes no options");
        }
        std::optional<std::uint32_t> first;
        if (!seed.is_none()) first = seed_of(seed);
        {
            py::gil_scoped_release free;
            const std::lock_guard<std::mutex> one_at_a_time(stepping_);
            engine_->reset(first);
        }
        return py::make_tuple(arrays_.observation(), info());
    }

    py::tuple step(py::handle actions) {
        py::array given = asarray_(actions);
        const char kind = given.dtype().kind();
        if (kind != 'i' && kind != 'u') {
            throw py::type_error("actions must be whole numbers from 0 to 8, not " +
                                 py::str(given.dtype()).cast<std::string>());
        }
        if (given.ndim() != 1 || static_cast<std::size_t>(given.shape(0)) != engine_->size()) {
            throw std::invalid_argument("actions must have shape (" +
                                        std::to_string(engine_->size()) + ",), one per game, not " +
                                        py::str(given.attr("shape")).cast<std::string>());
        }
        const auto checked =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(given);
        {
            py::gil_scoped_release free;
            const std::lock_guard<std::mutex> one_at_a_time(stepping_);
            engine_->step({checked.data(), engine_->size()});
        }
        return py::make_tuple(arrays_.observation(), arrays_.reward, arrays_.terminated,
                              arrays_.truncated, info());
    }

    std::size_t num_envs() const { return engine_->size(); }
    int threads() const { return engine_->threads(); }
    const char* reward() const { return reward_name(engine_->rules().reward); }
    int max_steps() const { return engine_->rules().max_steps; }

  private:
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

py::array field_of(py::handle obs, py::handle key) {
    PyObject* value = PyDict_Check(obs.ptr()) != 0 ? PyDict_GetItem(obs.ptr(), key.ptr()) : nullptr;
    if (value == nullptr) {
        throw py::type_error(
            "an observation is a dict with \"map\", \"status\" and "
            "\"level_messages\": \"" +
            py::str(key).cast<std::string>() + "\" is missing");
    }
    return py::array::ensure(value);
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
    m.attr("GAME_VERSION") = delve::GAME_VERSION;
    m.attr("MAP_ROWS") = delve::MAP_ROWS;
    m.attr("MAP_COLS") = delve::MAP_COLS;
    m.attr("ACTIONS") = ACTIONS;
    m.attr("BOTS") = py::tuple(py::str(bot_names()).attr("split")());
    // What VectorEnv's info["ending"] codes stand for, by code; Env's info names them.
    py::list endings;
    for (const EndingCode code :
         {EndingCode::None, EndingCode::Victory, EndingCode::Starvation, EndingCode::Fight}) {
        const char* name = ending_name(static_cast<std::uint8_t>(code));
        endings.append(name == nullptr ? py::object(py::none()) : py::str(name));
    }
    m.attr("ENDINGS") = py::tuple(endings);

    py::class_<PyEnv>(m, "Env")
        .def(py::init<const std::string&, py::handle>(), py::arg("reward") = "win",
             py::arg("max_steps") = 10000)
        .def("_reset", &PyEnv::reset, py::arg("seed"))
        .def("step", &PyEnv::step, py::arg("action"),
             "Plays the key '1' + action (0 to 8); returns (obs, reward, terminated, truncated, "
             "info).")
        .def("recording", &PyEnv::recording,
             "The game so far in delve-lab's recording format, for delve-lab replay.")
        .def("close", [](const PyEnv&) {})
        .def_property_readonly("reward", &PyEnv::reward)
        .def_property_readonly("max_steps", &PyEnv::max_steps);

    py::class_<PyVectorEnv>(m, "VectorEnv", R"(Many games, stepped at once on a pool of threads.

VectorEnv(num_envs, seed=1, threads=None, reward="win", max_steps=10000): game i
plays seed + i. The observations, rewards, flags and infos are read-only arrays
of the engine's own, the games first, written again in place by every step.
A game that ends starts again on the next step with the next seed not yet
played: that step ignores its action and returns its first screen, reward 0
(Gymnasium's next-step autoreset). The results do not depend on threads.)")
        .def(py::init<py::handle, py::handle, py::handle, const std::string&, py::handle>(),
             py::arg("num_envs"), py::arg("seed") = 1, py::arg("threads") = py::none(),
             py::arg("reward") = "win", py::arg("max_steps") = 10000)
        .def("reset", &PyVectorEnv::reset, py::kw_only(), py::arg("seed") = py::none(),
             py::arg("options") = py::none(),
             "Starts every game afresh, from seed, seed + 1, ... or, without a seed, from the "
             "next seeds not yet played; returns (obs, infos).")
        .def("step", &PyVectorEnv::step, py::arg("actions"),
             "One action (0 to 8) for every game; returns (obs, rewards, terminations, "
             "truncations, infos).")
        .def("close", [](const PyVectorEnv&) {})
        .def_property_readonly("num_envs", &PyVectorEnv::num_envs)
        .def_property_readonly("threads", &PyVectorEnv::threads)
        .def_property_readonly("reward", &PyVectorEnv::reward)
        .def_property_readonly("max_steps", &PyVectorEnv::max_steps);

    py::class_<BotPlayer>(m, "Bot", R"(One of delve-lab's bots: Bot(name), name in BOTS.

act(obs) gives its action for a game's observation, act(obs, i) for game i of
a batch; it remembers the screens of its game: reset() before another.)")
        .def(py::init<const std::string&>(), py::arg("name"))
        .def_property_readonly("name", &BotPlayer::name)
        .def(
            "act",
            [](BotPlayer& bot, py::handle obs, py::handle game) {
                const ObservedScreen screen = screen_of(obs, game);
                return bot.act(screen.map, screen.status, screen.level_messages);
            },
            py::arg("obs"), py::arg("game") = py::none())
        .def("reset", &BotPlayer::reset);

    m.def("_solve", &solve, py::arg("seed"), py::kw_only(), py::arg("beam") = 400,
          py::arg("max_states") = 3000000, py::arg("max_seconds") = 30);
}
