// _DatasetGames: the games of a dataset, replayed on a pool of threads, for
// delve.Dataset (python/delve/dataset.py).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "env/dataset.h"
#include "serial.h"

namespace delve::env::binding {
namespace {

// The games of a dataset as delve.Dataset read them from its file: their
// seeds, actions and endings. Replays them on a pool of threads, without
// the GIL: to check that each ends as its row says, and into the arrays of
// a window of transitions. Two Python threads that replay at once (each
// with its own batches()) take turns: the games, read-only, are shared; the
// pool is one caller's at a time.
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
        const Serial::Hold hold(serial_);
        const py::gil_scoped_release free;
        return check_games(pool(threads), jobs, ends_);
    }

    // Replays the games `order` (indices, in that order) into the arrays,
    // which hold exactly their steps, one row each; with "next_map",
    // "next_status" and "next_level_messages" in `out`, the observation
    // after each action too.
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
        if (out.contains("next_map")) {
            arrays.next_map = column<std::uint8_t>(out, "next_map", rows * MAP_CELLS);
            arrays.next_status = column<std::int32_t>(out, "next_status", rows * STATUS_FIELDS);
            arrays.next_level_messages = column<std::int32_t>(out, "next_level_messages", rows);
        }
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
        const Serial::Hold hold(serial_);
        const py::gil_scoped_release free;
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

    // The pool of `threads` threads (0: one per core), made again when the
    // count changes; called with the Serial held, for a pool serves one
    // caller at a time and is replaced under none.
    ThreadPool& pool(int threads) {
        const int wanted = threads > 0 ? threads : default_threads();
        if (!pool_ || pool_->threads() != wanted) pool_ = std::make_unique<ThreadPool>(wanted);
        return *pool_;
    }

    std::vector<std::uint32_t> seeds_;
    std::vector<std::uint8_t> actions_;
    std::vector<std::size_t> offsets_;  // game i's actions: offsets_[i] to offsets_[i + 1]
    std::vector<GameEnd> ends_;
    std::unique_ptr<ThreadPool> pool_;
    Serial serial_;  // one replay at a time, on pool_ (serial.h)
};

}  // namespace

void bind_dataset(py::module_& m) {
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
}

}  // namespace delve::env::binding
