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

#include <cstdint>

#include "bind.h"
#include "convert.h"
#include "env/baselines.h"
#include "env/batch.h"
#include "env/recorder.h"
#include "env/screen.h"
#include "game/version.h"

namespace py = pybind11;

PYBIND11_MODULE(_delve, m) {
    using namespace delve::env;
    using namespace delve::env::binding;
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

    bind_env(m);
    bind_vector_env(m);
    bind_bot(m);
    bind_dataset(m);
    bind_solve(m);
}
