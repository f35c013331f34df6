// VectorEnv: many games, stepped at once on the engine's pool of threads.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bind.h"
#include "convert.h"
#include "env/messages.h"
#include "env/recorder.h"
#include "env/screen.h"
#include "env/vector_env.h"
#include "games.h"
#include "serial.h"

namespace delve::env::binding {
namespace {

// The seeds of a reset: one for the first game (the others follow it), or
// one per game (None: the next not yet played), or none.
struct ResetSeeds {
    // Set when seed was a list, a tuple or a one-dimensional numpy array; it chooses which of the
    // engine's reset calls is made.
    bool per_game = false;
    // Set only when a single seed was given; it stays empty both for None and for a listed seed.
    std::optional<std::uint32_t> first;
    // One entry per listed item, in the list's order, with nullopt wherever the item was None; for
    // example, [7, None, 9] gives 7, nullopt, 9.
    std::vector<std::optional<std::uint32_t>> each;
};

// None returns the empty ResetSeeds, a list, tuple or 1-D array goes item by item, and anything
// else is read as one seed through seed_of.
ResetSeeds reset_seeds_of(py::handle seed) {
    ResetSeeds seeds;
    if (seed.is_none()) return seeds;
    // A numpy array of zero or two dimensions is not listed, so it falls through to seed_of as a
    // single value.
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
        // An error from seed_of is thrown again as the same exception type with the item's index
        // put in front, as in "seed[2]: ...", so Python still sees the same class.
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

// Gymnasium's reset_mask: a numpy array of bools, one per game.
std::vector<std::uint8_t> reset_mask_of(py::handle given) {
    // Only a one-dimensional array of dtype bool passes, so a Python list of bools or an int array
    // raises TypeError before anything is converted.
    if (!py::isinstance<py::array>(given) ||
        !py::reinterpret_borrow<py::array>(given).dtype().is(py::dtype::of<bool>()) ||
        py::reinterpret_borrow<py::array>(given).ndim() != 1) {
        throw py::type_error("reset_mask is a numpy array of bools, one per game, not " +
                             text_of(given));
    }
    const auto array = py::array_t<bool, py::array::forcecast>::ensure(given);
    // The mask is as long as the array; this function does not compare that length with the number
    // of games.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(array.size()));
    for (py::ssize_t i = 0; i < array.size(); ++i) {
        mask[static_cast<std::size_t>(i)] = array.at(i) ? 1 : 0;
    }
    return mask;
}

class PyVectorEnv {
  public:
    // engine_ is declared before arrays_, so it is built first, and arrays_ is then made from the
    // engine's batch.
    PyVectorEnv(py::handle num_envs, py::handle seed, py::handle threads, py::handle reward,
                py::handle max_steps, py::handle render_mode, py::handle record_every,
                py::handle record_dir)
        : engine_(make_engine(num_envs, seed, threads, reward, max_steps)),
          arrays_(engine_->batch(), owner_of(engine_), true),
          render_mode_(render_mode_of(render_mode)) {
        const RecordSetting record = record_setting_of(record_every, record_dir);
        // Recording is switched on only for a nonzero interval.
        if (record.every != 0) engine_->record(record.every, record.dir);
        // Gymnasium's convention for vector infos: "_key" says which games
        // have "key"; here every game has every key.
        const auto n = static_cast<py::ssize_t>(engine_->size());
        // One array of n trues backs every "_key" entry in both info dicts, and it is made
        // read-only so that a caller cannot change it through one info and so change them all.
        auto all = py::array(py::dtype("bool"), std::vector<py::ssize_t>{n});
        all.attr("fill")(true);
        all.attr("flags").attr("writeable") = false;
        everywhere_ = all;
        // Both dicts hold references to arrays_ and everywhere_, so they are built only after
        // those exist.
        hidden_ = hidden_info();
        info_ = top_info();
        // numpy.asarray is looked up once here and handed to actions_of on every step.
        asarray_ = py::module_::import("numpy").attr("asarray");
    }

    // The options are checked before anything else; an empty dict is accepted and acts as no
    // options.
    py::tuple reset(py::handle seed, py::handle options) {
        check_open(closed_);
        std::optional<std::vector<std::uint8_t>> mask;
        if (!options.is_none()) {
            if (PyDict_Check(options.ptr()) == 0) {
                throw py::type_error("reset's options are a dict, not " + text_of(options));
            }
            const py::dict given = py::reinterpret_borrow<py::dict>(options);
            for (const auto& item : given) {
                // Any key but the string "reset_mask", a non-string key included, raises
                // ValueError.
                if (!py::isinstance<py::str>(item.first) ||
                    item.first.cast<std::string>() != "reset_mask") {
                    throw std::invalid_argument(
                        "VectorEnv.reset takes only the option reset_mask, not " +
                        text_of(item.first));
                }
            }
            if (given.contains("reset_mask")) mask = reset_mask_of(given["reset_mask"]);
        }
        // Seeds are read before the Serial is taken, while the GIL is held, since reading them
        // touches Python objects.
        const ResetSeeds seeds = reset_seeds_of(seed);
        // Gymnasium's reset_mask: only the games it sets start afresh.
        std::vector<std::optional<std::uint32_t>> each = seeds.each;
        // With a mask and a single seed or none, one seed per game is built: seed 100 over 3 games
        // gives 100, 101, 102, and no seed gives every entry nullopt. The cast wraps modulo 2^32,
        // so 4294967295 followed by one more gives 0.
        if (mask && !seeds.per_game) {
            each.assign(engine_->size(), std::nullopt);
            if (seeds.first) {
                for (std::size_t i = 0; i < each.size(); ++i) {
                    each[i] = static_cast<std::uint32_t>(*seeds.first + i);
                }
            }
        }
        // closed_ is checked again once the Serial is held, because a close on another thread may
        // have run while this call waited.
        const Serial::Hold hold(serial_);
        check_open(closed_);
        {
            // The GIL is released while the engine works, so other Python threads can run
            // meanwhile; the Serial still keeps them off the engine.
            const py::gil_scoped_release free;
            // The mask path takes the expanded seeds, a listed seed goes game by game, and
            // otherwise the single seed, which may be empty, goes to every game.
            if (mask) {
                engine_->reset(each, *mask);
            } else if (seeds.per_game) {
                engine_->reset(std::span<const std::optional<std::uint32_t>>(seeds.each));
            } else {
                engine_->reset(seeds.first);
            }
        }
        // Human mode prints the screens after the engine's work, while the Serial is still held.
        if (render_mode_ == RenderMode::Human) show_games(engine_->batch(), true);
        // The observation is the same engine-owned array on every call, rewritten in place; only
        // the info dicts are new.
        return py::make_tuple(arrays_.observation(), info());
    }

    py::tuple step(py::handle actions) {
        check_open(closed_);
        // Copied here, with the GIL held: another Python thread may change
        // the caller's array once it is released.
        const std::vector<std::int64_t> chosen = actions_of(actions, engine_->size(), asarray_);
        const Serial::Hold hold(serial_);
        check_open(closed_);
        {
            const py::gil_scoped_release free;
            engine_->step(chosen);
        }
        if (render_mode_ == RenderMode::Human) show_games(engine_->batch(), true);
        // The reward and flag arrays are the same objects on every step, so a caller that keeps
        // one sees it change on the next step.
        return py::make_tuple(arrays_.observation(), arrays_.reward, arrays_.terminated,
                              arrays_.truncated, info());
    }

    // render makes no check before waiting: it takes the Serial first, then checks closed_.
    py::object render() {
        const Serial::Hold hold(serial_);
        check_open(closed_);
        return render_games(render_mode_, engine_->started(), engine_->batch(), true);
    }

    std::string recording(py::handle game) {
        check_open(closed_);
        // The game index must lie from 0 to size - 1, checked with the GIL held and before waiting
        // for the Serial.
        const auto i = static_cast<std::size_t>(whole_number(
            game,
            NumberRule{0, static_cast<long long>(engine_->size()) - 1, "a game of the batch"}));
        const Serial::Hold hold(serial_);
        check_open(closed_);
        return engine_->recording(i);
    }

    // Taking the Serial lets a call already running finish first, and every later call then fails
    // at its first check_open.
    void close() {
        const Serial::Hold hold(serial_);
        closed_ = true;
        const py::gil_scoped_release free;  // the pool's threads finish their work
        engine_->close();
    }

    // The whole of the object, for pickle: its settings, the next seed not
    // yet played, and every game as its seed and keys.
    py::tuple state() {
        const Serial::Hold hold(serial_);
        check_open(closed_);
        const Batch& b = engine_->batch();
        py::list game_keys;
        // Each game's keys go out as bytes, one entry per game, in the batch's order.
        for (const std::string& k : b.keys) game_keys.append(py::bytes(k));
        return py::make_tuple(engine_->size(), engine_->threads(),
                              reward_name(engine_->rules().reward), engine_->rules().max_steps,
                              render_mode_name(render_mode_), record_state(engine_->recorder()),
                              engine_->next_seed(), engine_->started(),
                              std::vector<std::uint32_t>(b.seed.begin(), b.seed.end()), game_keys);
    }

    // A VectorEnv made again from a state(), every value checked before the
    // engine takes it.
    static std::unique_ptr<PyVectorEnv> from_state(const py::tuple& state) {
        // Every malformed state raises this same ValueError, whatever part is wrong.
        const std::string what = "this is not the state of a VectorEnv";
        if (state.size() != 10) throw std::invalid_argument(what);
        const RecordState record = record_state_of(state[5], what);
        // started must be a real bool; 0 or 1 is refused.
        if (PyBool_Check(state[7].ptr()) == 0) throw std::invalid_argument(what);
        const bool started = state[7].ptr() == Py_True;
        // The next seed not yet played stands in as the constructor's seed, and recording starts
        // off; it is set below along with what the recorder had finished.
        auto vector = std::make_unique<PyVectorEnv>(state[0], state[6], state[1], state[2],
                                                    state[3], state[4], py::none(), py::none());
        std::vector<std::uint32_t> seeds;
        std::vector<std::string> keys;
        // Seeds and keys are read only for a batch that had started; otherwise items 8 and 9 are
        // ignored.
        if (started) {
            const py::object seed_list = state[8];
            const py::object key_list = state[9];
            // Both must be lists with exactly one entry per game.
            if (PyList_Check(seed_list.ptr()) == 0 || PyList_Check(key_list.ptr()) == 0 ||
                py::len(seed_list) != vector->engine_->size() ||
                py::len(key_list) != vector->engine_->size()) {
                throw std::invalid_argument(what);
            }
            for (const py::handle seed : seed_list) seeds.push_back(seed_of(seed));
            for (const py::handle k : key_list) keys.push_back(keys_of(k, what));
        }
        if (record.setting.every != 0) {
            vector->engine_->record(record.setting.every, record.setting.dir, record.finished);
        }
        // The saved next seed is given again here, so games that end after the restore go on with
        // the seeds they would have had.
        if (started) vector->engine_->restore(seeds, keys, seed_of(state[6]));
        return vector;
    }

    std::size_t num_envs() const { return engine_->size(); }
    int threads() const { return engine_->threads(); }
    const char* reward() const { return reward_name(engine_->rules().reward); }
    int max_steps() const { return engine_->rules().max_steps; }
    py::object render_mode() const { return render_mode_name(render_mode_); }
    bool closed() const { return closed_; }

  private:
    static std::shared_ptr<VectorEnv> make_engine(py::handle num_envs, py::handle seed,
                                                  py::handle threads, py::handle reward,
                                                  py::handle max_steps) {
        // GAMES_RULE sets the range of num_envs.
        const auto games = static_cast<std::size_t>(whole_number(num_envs, GAMES_RULE));
        std::optional<std::uint32_t> first;
        if (!seed.is_none()) first = seed_of(seed);
        // None gives 0 to the engine; otherwise the count must lie from 1 to 256 (JOBS_RULE).
        const int jobs = threads.is_none() ? 0 : static_cast<int>(whole_number(threads, JOBS_RULE));
        const StepRules rules = rules_of(reward, max_steps);
        return std::make_shared<VectorEnv>(games, first, jobs, rules);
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
        // This flag goes with the nested hidden dict that info() adds under names.hidden.
        fields["_hidden"] = everywhere_;
        return fields;
    }

    // PyDict_Copy is shallow: the dict is new, but its arrays are the same objects. A null result
    // means a Python error is already set.
    static py::dict copy_of(const py::dict& dict) {
        PyObject* copy = PyDict_Copy(dict.ptr());
        if (copy == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::dict>(copy);
    }

    // Each call copies both dicts, so a caller that edits one step's infos does not change the
    // next step's.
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
    // The engine runs without the GIL: two Python threads could step the
    // games at once, or read them while a step writes them. Each call holds
    // the Serial (serial.h) from its first look at the engine to its return.
    Serial serial_;
    // Atomic because it is read at the start of calls before the Serial is held, while close
    // writes it under the Serial.
    std::atomic<bool> closed_{false};  // read before a call waits for the Serial
};

}  // namespace

// Pickling and __deepcopy__ both rebuild through state and from_state, so a copy has its own
// engine with the same settings and games; the deepcopy memo is ignored.
void bind_vector_env(py::module_& m) {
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
             "infos). options={'reset_mask': mask} (numpy bools, one per game) starts only the "
             "games it sets, in order, and leaves the others as they are.")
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
}

}  // namespace delve::env::binding
