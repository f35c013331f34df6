// Env: one game, as delve.Env (python/delve/__init__.py) builds on it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "arrays.h"
#include "bind.h"
#include "convert.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/recorder.h"
#include "env/screen.h"
#include "games.h"
#include "serial.h"

namespace delve::env::binding {
namespace {

// Env's engine runs with the GIL held, never without it; its Serial makes
// each call whole all the same, for a call may run Python code half-way
// (print() of "human", numpy's allocations and the finalizers they run),
// where another thread could step the game under it.
class PyEnv {
  public:
    // Members are built in declaration order, so env_ exists before arrays_ reads its batch;
    // arrays_ is also handed owner_of(env_), made from the shared pointer to the engine.
    PyEnv(py::handle reward, py::handle max_steps, py::handle render_mode, py::handle record_every,
          py::handle record_dir)
        : env_(std::make_shared<Env>(rules_of(reward, max_steps))),
          arrays_(env_->batch(), owner_of(env_), false),
          render_mode_(render_mode_of(render_mode)) {
        const RecordSetting record = record_setting_of(record_every, record_dir);
        // Recording is started only for a nonzero every, so a setting with every 0 leaves the
        // engine recording nothing.
        if (record.every != 0) env_->record(record.every, record.dir);
    }

    py::tuple reset(py::handle seed) {
        check_open(env_->closed());
        // The seed is converted before the Serial is taken, for a conversion may run Python code
        // that calls back into this object.
        const std::uint32_t game = seed_of(seed);
        const Serial::Hold hold(serial_);
        // Checked again under the Serial: Hold may let the GIL go while it waits, and another
        // thread's close() can finish in that gap.
        check_open(env_->closed());
        env_->reset(game);
        if (render_mode_ == RenderMode::Human) show_games(env_->batch(), false);
        // The observation is copied, for the engine writes its arrays again at every step.
        return py::make_tuple(arrays_.observation_copy(), info());
    }

    py::tuple step(py::handle action) {
        check_open(env_->closed());
        const long long chosen = whole_number(action, ACTION_RULE);
        const Serial::Hold hold(serial_);
        check_open(env_->closed());
        const Batch& b = env_->batch();
        // The turn before the step, kept as a value: b is the engine's batch itself, so after
        // step() its fields hold the new state. Before the first reset it counts as 0.
        const std::int32_t turn = env_->started() ? b.turn[0] : 0;
        env_->step(chosen);
        // As the game prints: a step into rock draws nothing, and an ending
        // follows the last screen.
        if (render_mode_ == RenderMode::Human) {
            // An ending is printed in place of the screen; otherwise a screen is printed only when
            // the turn moved, so a step into rock prints nothing.
            if (b.terminated[0] != 0) {
                print_text(ending_text(b, 0));
            } else if (b.turn[0] != turn) {
                print_text(screen_text(b, 0));
            }
        }
        // terminated and truncated become bools by comparison with 0; the reward is the batch's,
        // read after the step.
        return py::make_tuple(arrays_.observation_copy(), b.reward[0], b.terminated[0] != 0,
                              b.truncated[0] != 0, info());
    }

    // Nothing here to convert, so the Serial is taken first and one check under it is enough.
    py::object render() {
        const Serial::Hold hold(serial_);
        check_open(env_->closed());
        return render_games(render_mode_, env_->started(), env_->batch(), false);
    }

    std::string recording() {
        const Serial::Hold hold(serial_);
        check_open(env_->closed());
        return env_->recording();
    }

    void close() {
        // No check_open: closing an Env that is closed already is allowed, as the docstring says.
        const Serial::Hold hold(serial_);
        env_->close();
    }

    // The whole of the object, for pickle: the rules, the render mode, the
    // recordings' setting and count, and the game as its seed and keys.
    py::tuple state() {
        // seed and keys go in even before the first reset; restore() reads them only when the
        // fifth field is True.
        const Serial::Hold hold(serial_);
        check_open(env_->closed());
        const Batch& b = env_->batch();
        return py::make_tuple(reward_name(env_->rules().reward), env_->rules().max_steps,
                              render_mode_name(render_mode_), record_state(env_->recorder()),
                              env_->started(), b.seed[0], py::bytes(b.keys[0]));
    }

    // Takes the recordings' setting and the game of a state() (the rules
    // and render mode are the constructor's), every value checked first.
    void restore(const py::tuple& state) {
        check_open(env_->closed());
        const std::string what = "this is not the state of an Env";
        // Every field is read and checked before the Serial is taken, so a bad state raises and
        // leaves the Env as it was. Fields 0 to 2 are counted but never read: the rules and render
        // mode stay this object's own.
        if (state.size() != 7) throw std::invalid_argument(what);
        const RecordState record = record_state_of(state[3], what);
        if (PyBool_Check(state[4].ptr()) == 0) throw std::invalid_argument(what);
        // Only the bool True counts: PyBool_Check above refuses 1 or 0, which would otherwise pass
        // as truth values.
        const bool started = state[4].ptr() == Py_True;
        const std::uint32_t seed = started ? seed_of(state[5]) : 0;
        const std::string keys = started ? keys_of(state[6], what) : std::string();
        const Serial::Hold hold(serial_);
        check_open(env_->closed());
        // The count of finished games carries on from the state, so recording counts on from there
        // rather than from 0.
        if (record.setting.every != 0) {
            env_->record(record.setting.every, record.setting.dir, record.finished);
        }
        // A state that had not started leaves the current game as it is.
        if (started) env_->restore(seed, keys);
    }

    const char* reward() const { return reward_name(env_->rules().reward); }
    int max_steps() const { return env_->rules().max_steps; }
    py::object render_mode() const { return render_mode_name(render_mode_); }
    bool closed() const { return env_->closed(); }

  private:
    // turn, life, energy and the other counters go into one nested dict under names.hidden; seed,
    // ending and killer sit at the top level.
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
        // An ending code with no name becomes None, and so does a killer of 0; any other killer
        // becomes a one-character string.
        info[names.ending] = ending == nullptr ? py::object(py::none()) : py::str(ending);
        info[names.killer] = b.killer[0] == 0
                                 ? py::object(py::none())
                                 : py::str(std::string(1, static_cast<char>(b.killer[0])));
        info[names.hidden] = hidden;
        return info;
    }

    // Declared before arrays_, which the constructor builds from it.
    std::shared_ptr<Env> env_;
    BatchArrays arrays_;
    RenderMode render_mode_;
    Serial serial_;  // one call at a time (serial.h)
};

}  // namespace

void bind_env(py::module_& m) {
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
}

}  // namespace delve::env::binding
