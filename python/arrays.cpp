// Views of the engine's buffers for numpy.
#include "arrays.h"

#include <cstring>

#include "convert.h"
#include "env/screen.h"

namespace delve::env::binding {

// ---- Views of the engine's buffers ----

BatchArrays::BatchArrays(const Batch& b, const py::capsule& owner, bool batched) {
    const auto n = static_cast<py::ssize_t>(b.size);
    // When batched, the game count is put in front as the first dimension. Per-game scalars then
    // become one-dimensional, and unbatched ones become zero-dimensional arrays.
    auto shape = [&](std::vector<py::ssize_t> s) {
        if (batched) s.insert(s.begin(), n);
        return s;
    };
    const py::dtype boolean("bool");
    // Every view is given the same owner capsule, so the arrays are tied to the buffers of b.
    map = view_of(b.map.data(), shape({MAP_ROWS, MAP_COLS}), owner);
    status = view_of(b.status.data(), shape({STATUS_FIELDS}), owner);
    level_messages = view_of(b.level_messages.data(), shape({}), owner);
    reward = view_of(b.reward.data(), shape({}), owner);
    // The terminated and truncated flags are given numpy's bool dtype explicitly.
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

py::dict BatchArrays::observation() const {
    // The dict holds the member arrays themselves, not copies.
    py::dict obs;
    obs[names.map] = map;
    obs[names.status] = status;
    obs[names.level_messages] = level_messages;
    return obs;
}

py::dict BatchArrays::observation_copy() const {
    py::dict obs;
    obs[names.map] = copy_of(map);
    obs[names.status] = copy_of(status);
    obs[names.level_messages] = copy_of(level_messages);
    return obs;
}

// Builds a fresh array of the same dtype and shape, then copies nbytes flatly. This requires the
// view to be contiguous.
py::array BatchArrays::copy_of(const py::array& view) {
    py::array copy(view.dtype(),
                   std::vector<py::ssize_t>(view.shape(), view.shape() + view.ndim()));
    std::memcpy(copy.mutable_data(), view.data(), static_cast<std::size_t>(view.nbytes()));
    return copy;
}

// ---- Pictures ----

py::array_t<std::uint8_t> new_frames(std::size_t games, bool batched) {
    // Each frame is FRAME_HEIGHT by FRAME_WIDTH with three bytes per pixel.
    std::vector<py::ssize_t> shape{FRAME_HEIGHT, FRAME_WIDTH, 3};
    if (batched) shape.insert(shape.begin(), static_cast<py::ssize_t>(games));
    // The array's contents are not filled in here.
    return py::array_t<std::uint8_t>(shape);
}

}  // namespace delve::env::binding
