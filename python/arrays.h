// Views of the engine's buffers for numpy: read-only arrays over the
// memory the engine owns and writes again at every step, kept alive by the
// engine's shared_ptr for as long as numpy holds one.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "env/batch.h"

namespace delve::env::binding {

namespace py = pybind11;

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

// The arrays of a batch, made once: games first when `batched`.
struct BatchArrays {
    py::array map, status, level_messages;
    py::array reward, terminated, truncated;
    py::array seed, turn, life, energy, max_life, guard_paren, guard_amp, score, level, ending,
        killer;

    BatchArrays(const Batch& b, const py::capsule& owner, bool batched);

    py::dict observation() const;

    // The observation as new arrays of its own, which the next step leaves
    // alone: one game's is small, and an agent keeps (obs, next_obs) pairs.
    py::dict observation_copy() const;

  private:
    static py::array copy_of(const py::array& view);
};

// ---- Pictures ----

// A new frame of `games` pictures, games first when `batched`.
py::array_t<std::uint8_t> new_frames(std::size_t games, bool batched);

}  // namespace delve::env::binding
