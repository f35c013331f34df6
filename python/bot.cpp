// Bot: one of delve-lab's bots, acting on the observations of the environments.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "convert.h"
#include "env/baselines.h"
#include "env/bot_batch.h"
#include "env/messages.h"
#include "serial.h"

namespace delve::env::binding {
namespace {

// The map, status and level messages of one game of an observation, single
// or batched, checked for their dtypes and shapes, and copied: the bot acts
// without the GIL, while another thread may write the caller's arrays.
struct ObservedScreen {
    // The arrays numpy made of the three fields. They are kept here so that the data pointers read
    // in screen_of stay valid while copying. map_array and status_array are swapped for
    // C-contiguous versions before the copy.
    py::array map_array, status_array, messages_array;  // what is read
    // Zero-initialised, then filled whole by memcpy in screen_of. The bot reads only these copies
    // once the GIL is released.
    std::array<std::uint8_t, MAP_CELLS> map{};
    std::array<std::int32_t, STATUS_FIELDS> status{};
    // 0 or 1: screen_of checks it against the count rule before storing it.
    int level_messages = 0;
};

// The shared opening of the TypeError messages about an observation that is not a dict or lacks a
// key. It is used by field_of and by PyBotBatch::label.
const char* const OBSERVATION_WORDS =
    "an observation is a dict with \"map\", \"status\" and \"level_messages\"";

// The array numpy makes of obs[key]: TypeError when there is no such key, or
// numpy cannot make one of it.
py::array field_of(py::handle obs, py::handle key) {
    // The dict check comes first because PyDict_GetItemWithError only works on a dict. Any other
    // mapping type is refused here.
    if (PyDict_Check(obs.ptr()) == 0) {
        throw py::type_error(std::string(OBSERVATION_WORDS) + ", not " + text_of(obs));
    }
    // The reference is borrowed. Null means either no such key or a lookup error. The error state
    // is cleared so that both cases become the same TypeError naming the key.
    PyObject* value = PyDict_GetItemWithError(obs.ptr(), key.ptr());
    if (value == nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(OBSERVATION_WORDS) + ": \"" + text_of(key) +
                             "\" is missing");
    }
    // When the value is already an ndarray, numpy.asarray returns it unchanged, so the result may
    // share the caller's memory. An interrupt, an exit or running out of memory passes through.
    // Any other numpy failure becomes a TypeError quoting the value and numpy's own message.
    try {
        return py::module_::import("numpy").attr("asarray")(py::handle(value));
    } catch (py::error_already_set& e) {
        if (is_fatal(e)) throw;
        throw py::type_error("an observation's \"" + text_of(key) +
                             "\" is an array, as the environments make it: numpy cannot read " +
                             text_of(value) + " (" + text_of(e.value()) + ")");
    }
}

// Both the dtype's kind letter and its byte width must match. ('u', 1) is uint8 and ('i', 4) is
// int32, so int64 or float32 data fails here.
bool is_of(const py::array& array, char kind, py::ssize_t size) {
    return array.dtype().kind() == kind && array.itemsize() == size;
}

// Dtypes are checked before shapes. The map's rank decides the case. A 3-d map means a batch, and
// then status must be 2-d and messages 1-d, with the same leading length. For example, a map (4,
// MAP_ROWS, MAP_COLS), status (4, STATUS_FIELDS), messages (4,) and game 2 copy row 2 of each
// array.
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
    // Any map that is not 3-d is treated as one game. A 4-d map therefore fails the shape check
    // below instead of being read as a batch.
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
    // For a single game the index stays 0 and `game` is never read, even when given.
    py::ssize_t i = 0;
    if (batched) {
        if (game.is_none()) {
            throw std::invalid_argument("a batch of observations needs the game: act(obs, game)");
        }
        // Checked to lie in 0 to games-1, so that the offsets below stay inside the arrays.
        i = static_cast<py::ssize_t>(
            whole_number(game, NumberRule{0, games - 1, "a game of the batch"}));
    }
    // Our own arrays are C-contiguous; anything else is made so.
    screen.map_array = py::array_t<std::uint8_t, py::array::c_style>::ensure(map);
    // ensure returns the array itself when it is already C-contiguous, and a contiguous copy
    // otherwise. It gives a null object with a Python error set when numpy cannot convert, hence
    // the check and PyErr_Clear below.
    screen.status_array = py::array_t<std::int32_t, py::array::c_style>::ensure(status);
    if (!screen.map_array || !screen.status_array) {
        PyErr_Clear();
        throw py::type_error("an observation's \"map\" and \"status\" are arrays numpy can read");
    }
    // Game i starts i maps into the buffer. For example, game 2 starts at byte
    // 2*MAP_ROWS*MAP_COLS. One map of MAP_CELLS bytes is copied from there.
    std::memcpy(screen.map.data(),
                static_cast<const std::uint8_t*>(screen.map_array.data()) + i * MAP_ROWS * MAP_COLS,
                MAP_CELLS);
    // The status is int32, so both the offset and the byte count are in four-byte fields.
    std::memcpy(screen.status.data(),
                static_cast<const std::int32_t*>(screen.status_array.data()) + i * STATUS_FIELDS,
                sizeof(std::int32_t) * STATUS_FIELDS);
    const NumberRule count{0, 1, "a count of level messages"};
    // Fast path: a C-contiguous int32 array is read directly at index i and range-checked. Any
    // other dtype or layout goes through whole_number. That includes the int64 0-d array numpy
    // typically makes of a plain Python int, and it rejects bools and floats.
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
    // The name goes to BotPlayer as is. The Python constructor in bind_bot checks that it is a str
    // first, while from_state casts whatever the state holds.
    explicit PyBot(std::string_view name) : bot_(name) {}

    const char* name() const { return bot_.name(); }

    // The order matters. The screen is read and copied with the GIL held, then the Serial is
    // taken, then the GIL is let go. A second call on the same bot is held back by the Serial
    // while the bot works from the copies. The guards unwind in reverse, so the GIL is back before
    // the Serial is released.
    int act(py::handle obs, py::handle game) {
        const ObservedScreen screen = screen_of(obs, game);
        const Serial::Hold hold(serial_);
        const py::gil_scoped_release free;
        return bot_.act(screen.map.data(), screen.status.data(), screen.level_messages);
    }

    int label(py::handle obs, py::handle sent, py::handle game) {
        const ObservedScreen screen = screen_of(obs, game);
        // sent None stands for OWN_CHOICE, which makes label(obs) act like act(obs). Any other
        // value is checked against ACTION_RULE before the Serial is taken, so a bad value raises
        // without touching the bot.
        const int action =
            sent.is_none() ? OWN_CHOICE : static_cast<int>(whole_number(sent, ACTION_RULE));
        const Serial::Hold hold(serial_);
        const py::gil_scoped_release free;
        return bot_.label(screen.map.data(), screen.status.data(), screen.level_messages, action);
    }

    // The Serial is taken but the GIL is kept, unlike in act and label.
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
        // Only the tuple's length is checked here. An item that cannot be cast to std::string
        // raises pybind11's cast error instead.
        if (state.size() != 2) throw std::invalid_argument("this is not a bot's state");
        auto bot = std::make_unique<PyBot>(state[0].cast<std::string>());
        bot->bot_.restore(state[1].cast<std::string>());
        return bot;
    }

  private:
    BotPlayer bot_;
    Serial serial_;  // one call at a time (serial.h)
};

// One of a batch's fields: a C-contiguous array of `dtype` and `shape`
// (games first), made so from what numpy reads; TypeError or ValueError
// naming it otherwise.
template <typename T>
py::array_t<T, py::array::c_style> batch_field(py::handle obs, py::handle key, char kind,
                                               const std::vector<py::ssize_t>& shape) {
    const py::array given = field_of(obs, key);
    // `kind` picks the dtype family and sizeof(T) its width. The message names uint8 for 'u' and
    // int32 otherwise, the only two pairs PyBotBatch::label asks for.
    if (!is_of(given, kind, static_cast<py::ssize_t>(sizeof(T)))) {
        throw py::type_error(std::string("a batch of observations' \"") + text_of(key) + "\" is " +
                             (kind == 'u' ? "uint8" : "int32") + ", as VectorEnv makes it, not " +
                             text_of(given.dtype()));
    }
    // The shape must match exactly, dimension by dimension. For example, with 4 games the map
    // needs (4, MAP_ROWS, MAP_COLS), and a (3, MAP_ROWS, MAP_COLS) map fails on the first
    // dimension.
    bool fits = given.ndim() == static_cast<py::ssize_t>(shape.size());
    for (std::size_t d = 0; fits && d < shape.size(); ++d) {
        fits = given.shape(static_cast<py::ssize_t>(d)) == shape[d];
    }
    if (!fits) {
        py::tuple want(shape.size());
        for (std::size_t d = 0; d < shape.size(); ++d) want[d] = py::int_(shape[d]);
        throw std::invalid_argument(std::string("a batch of observations' \"") + text_of(key) +
                                    "\" has shape " + text_of(want) + ", games first, not " +
                                    text_of(given.attr("shape")));
    }
    // This yields the given array when it is already C-contiguous, and a contiguous copy
    // otherwise. A null result means numpy set an error, which is cleared before the TypeError.
    auto array = py::array_t<T, py::array::c_style>::ensure(given);
    if (!array) {
        PyErr_Clear();
        throw py::type_error("a batch of observations' fields are arrays numpy can read");
    }
    return array;
}

// Gymnasium's kind of mask: a numpy array of bools, one per game.
std::vector<std::uint8_t> first_mask_of(py::handle given, std::size_t games) {
    // With no mask, every entry is 0: no game's screen is taken as its first.
    if (given.is_none()) return std::vector<std::uint8_t>(games, 0);
    // Only a numpy array of dtype bool passes. A list of Python bools is refused, unlike actions,
    // which may be any sequence numpy reads.
    if (!py::isinstance<py::array>(given) ||
        !py::reinterpret_borrow<py::array>(given).dtype().is(py::dtype::of<bool>())) {
        throw py::type_error("first is a numpy array of bools, one per game, not " +
                             text_of(given));
    }
    const auto array = py::reinterpret_borrow<py::array>(given);
    if (array.ndim() != 1 || static_cast<std::size_t>(array.shape(0)) != games) {
        throw std::invalid_argument("first must have shape (" + std::to_string(games) +
                                    ",), one per game, not " + text_of(array.attr("shape")));
    }
    // Each element is read through bounds-checked at(i), so the mask is copied out with the GIL
    // held and does not depend on the array's strides.
    const auto bools = py::array_t<bool, py::array::forcecast>::ensure(given);
    std::vector<std::uint8_t> mask(games);
    for (std::size_t i = 0; i < games; ++i) {
        mask[i] = bools.at(static_cast<py::ssize_t>(i)) ? 1 : 0;
    }
    return mask;
}

// A BotBatch and its Serial: the bots act on the pool's threads, without
// the GIL, on copies of the screens.
class PyBotBatch {
  public:
    // num_envs and threads are range-checked before BotBatch is built, and threads None is passed
    // as 0. The buffers are sized from engine_.size(), one map, status row and message count per
    // game. This works only because engine_ is declared, and so initialised, before them.
    PyBotBatch(py::handle name, py::handle num_envs, py::handle threads)
        : engine_(text_argument(name, "a bot's name is one of: " + bot_names()),
                  static_cast<std::size_t>(whole_number(num_envs, BOT_GAMES_RULE)),
                  threads.is_none() ? 0 : static_cast<int>(whole_number(threads, JOBS_RULE))),
          maps_(engine_.size() * MAP_CELLS),
          status_(engine_.size() * STATUS_FIELDS),
          messages_(engine_.size()),
          asarray_(py::module_::import("numpy").attr("asarray")) {}

    // Every check runs before the Serial is taken: the dict, the three fields, sent and first. A
    // bad argument therefore raises without waiting on another call. `out` is allocated with the
    // GIL held and written by the engine without it. It is new, so no caller can see it before it
    // is returned.
    py::array label(py::handle obs, py::handle sent, py::handle first) {
        const std::size_t n = engine_.size();
        const auto games = static_cast<py::ssize_t>(n);
        if (PyDict_Check(obs.ptr()) == 0) {
            throw py::type_error(std::string(OBSERVATION_WORDS) + ", not " + text_of(obs));
        }
        const auto map =
            batch_field<std::uint8_t>(obs, names.map, 'u', {games, MAP_ROWS, MAP_COLS});
        const auto status =
            batch_field<std::int32_t>(obs, names.status, 'i', {games, STATUS_FIELDS});
        const auto messages = batch_field<std::int32_t>(obs, names.level_messages, 'i', {games});
        // Every game starts at OWN_CHOICE. When sent is given, actions_of replaces the whole
        // vector after checking that it has n values, each 0 to 8.
        std::vector<std::int64_t> actions(n, OWN_CHOICE);
        if (!sent.is_none()) actions = actions_of(sent, n, asarray_, "sent");
        const std::vector<std::uint8_t> mask = first_mask_of(first, n);
        py::array_t<std::uint8_t> out(games);
        const Serial::Hold hold(serial_);
        // Copied with the GIL held: another thread may write the caller's
        // arrays (or step the VectorEnv they view) once it is let go.
        std::memcpy(maps_.data(), map.data(), maps_.size());
        // maps_ holds bytes, so its size is its byte count, while the int32 buffers are scaled by
        // four. The buffers are members shared by all calls, which is why they are written only
        // while the Serial is held.
        std::memcpy(status_.data(), status.data(), sizeof(std::int32_t) * status_.size());
        std::memcpy(messages_.data(), messages.data(), sizeof(std::int32_t) * messages_.size());
        std::uint8_t* labels = out.mutable_data();
        {
            const py::gil_scoped_release free;
            // The labels are written straight into out's memory: n bytes, one per game.
            engine_.label(maps_.data(), status_.data(), messages_.data(), actions, mask,
                          std::span<std::uint8_t>(labels, n));
        }
        return out;
    }

    void reset() {
        const Serial::Hold hold(serial_);
        // Unlike PyBot::reset, the GIL is let go during the reset, after the Serial is taken.
        const py::gil_scoped_release free;
        engine_.reset();
    }

    const char* name() const { return engine_.name(); }
    std::size_t num_envs() const { return engine_.size(); }
    int threads() const { return engine_.threads(); }

  private:
    BotBatch engine_;
    // Reused by every label call rather than allocated per call.
    std::vector<std::uint8_t> maps_;  // the screens, copied for the engine
    std::vector<std::int32_t> status_;
    std::vector<std::int32_t> messages_;
    // Looked up once in the constructor and handed to actions_of on each label call.
    py::object asarray_;  // numpy.asarray
    Serial serial_;       // one call at a time (serial.h)
};

}  // namespace

void bind_bot(py::module_& m) {
    py::class_<PyBot>(m, "Bot", R"(One of delve-lab's bots: Bot(name), name in BOTS.

act(obs) gives its action for a game's observation, act(obs, i) for game i of
a batch; it remembers the screens of its game: reset() before another.)")
        .def(py::init([](py::handle name) {
                 // The lambda checks that the name is a str, listing the bot names in the message,
                 // before PyBot is built.
                 return std::make_unique<PyBot>(
                     text_argument(name, "a bot's name is one of: " + bot_names()));
             }),
             py::arg("name"))
        .def_property_readonly("name", &PyBot::name)
        .def("act", &PyBot::act, py::arg("obs"), py::arg("game") = py::none())
        .def("label", &PyBot::label, py::arg("obs"), py::arg("sent") = py::none(),
             py::arg("game") = py::none(),
             "The bot's action on a screen reached by sending `sent` (0 to 8) on the screen it "
             "was shown before, whatever it chose there: another player's game. The bot takes "
             "that step as the game did and plans afresh from the screen. sent=None (or the "
             "first screen since reset()) is act(obs).")
        .def("reset", &PyBot::reset)
        .def(py::pickle([](PyBot& bot) { return bot.state(); },
                        [](const py::tuple& state) { return PyBot::from_state(state); }))
        .def("__deepcopy__", [](PyBot& bot, py::handle) { return PyBot::from_state(bot.state()); });

    // Unlike Bot, no pickle or __deepcopy__ support is registered for BotBatch.
    py::class_<PyBotBatch>(m, "BotBatch", R"(One bot per game of a batch, on a pool of threads.

BotBatch(name, num_envs, threads=None): num_envs bots of delve-lab's bot name
(BOTS), for the games of a VectorEnv of num_envs games. label(obs, sent,
first) gives every bot's action on its game's screen (obs as VectorEnv
returns it), as Bot.label does one by one, on threads and without the GIL.)")
        .def(py::init<py::handle, py::handle, py::handle>(), py::arg("name"), py::arg("num_envs"),
             py::arg("threads") = py::none())
        .def("label", &PyBotBatch::label, py::arg("obs"), py::arg("sent") = py::none(),
             py::arg("first") = py::none(),
             "Every bot's action (a new uint8 array) on its game's screen. first (numpy bools, "
             "one per game): the screen is the first of a game, and the bot forgets the one "
             "before. Else the screen was reached by sending sent[i] (0 to 8) on the screen "
             "bot i was shown before; sent=None: the actions the bots chose there. A bot shown "
             "no screen since its reset takes the screen as its game's first.")
        .def("reset", &PyBotBatch::reset, "Every bot forgets its game.")
        .def_property_readonly("name", &PyBotBatch::name)
        .def_property_readonly("num_envs", &PyBotBatch::num_envs)
        .def_property_readonly("threads", &PyBotBatch::threads);
}

}  // namespace delve::env::binding
