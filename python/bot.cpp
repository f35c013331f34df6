// Bot: one of delve-lab's bots, acting on the observations of the environments.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bind.h"
#include "convert.h"
#include "env/baselines.h"
#include "env/messages.h"
#include "serial.h"

namespace delve::env::binding {
namespace {

// The map, status and level messages of one game of an observation, single
// or batched, checked for their dtypes and shapes, and copied: the bot acts
// without the GIL, while another thread may write the caller's arrays.
struct ObservedScreen {
    py::array map_array, status_array, messages_array;  // what is read
    std::array<std::uint8_t, MAP_CELLS> map{};
    std::array<std::int32_t, STATUS_FIELDS> status{};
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
    std::memcpy(screen.map.data(),
                static_cast<const std::uint8_t*>(screen.map_array.data()) + i * MAP_ROWS * MAP_COLS,
                MAP_CELLS);
    std::memcpy(screen.status.data(),
                static_cast<const std::int32_t*>(screen.status_array.data()) + i * STATUS_FIELDS,
                sizeof(std::int32_t) * STATUS_FIELDS);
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

// A bot and its Serial: it acts without the GIL, one call at a time.
class PyBot {
  public:
    explicit PyBot(std::string_view name) : bot_(name) {}

    const char* name() const { return bot_.name(); }

    int act(py::handle obs, py::handle game) {
        const ObservedScreen screen = screen_of(obs, game);
        const Serial::Hold hold(serial_);
        const py::gil_scoped_release free;
        return bot_.act(screen.map.data(), screen.status.data(), screen.level_messages);
    }

    void reset() {
        const Serial::Hold hold(serial_);
        bot_.reset();
    }

    // What a copy is made of: the screens acted on since the reset.
    py::tuple state() {
        const Serial::Hold hold(serial_);
        return py::make_tuple(bot_.name(), py::bytes(bot_.screens()));
    }

    static std::unique_ptr<PyBot> from_state(const py::tuple& state) {
        if (state.size() != 2) throw std::invalid_argument("this is not a bot's state");
        auto bot = std::make_unique<PyBot>(state[0].cast<std::string>());
        bot->bot_.restore(state[1].cast<std::string>());
        return bot;
    }

  private:
    BotPlayer bot_;
    Serial serial_;  // one call at a time (serial.h)
};

}  // namespace

void bind_bot(py::module_& m) {
    py::class_<PyBot>(m, "Bot", R"(One of delve-lab's bots: Bot(name), name in BOTS.

act(obs) gives its action for a game's observation, act(obs, i) for game i of
a batch; it remembers the screens of its game: reset() before another.)")
        .def(py::init([](py::handle name) {
                 return std::make_unique<PyBot>(
                     text_argument(name, "a bot's name is one of: " + bot_names()));
             }),
             py::arg("name"))
        .def_property_readonly("name", &PyBot::name)
        .def("act", &PyBot::act, py::arg("obs"), py::arg("game") = py::none())
        .def("reset", &PyBot::reset)
        .def(py::pickle([](PyBot& bot) { return bot.state(); },
                        [](const py::tuple& state) { return PyBot::from_state(state); }))
        .def("__deepcopy__", [](PyBot& bot, py::handle) { return PyBot::from_state(bot.state()); });
}

}  // namespace delve::env::binding
