// What Env and VectorEnv share, written once.
#include "games.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <vector>

#include "arrays.h"
#include "env/messages.h"
#include "env/screen.h"

namespace delve::env::binding {

// Raises std::logic_error, which reaches Python as RuntimeError.
void check_open(bool closed) {
    if (closed) throw std::logic_error(CLOSED_MESSAGE);
}

namespace {

// Every game's screen as text; a batch's made without the GIL.
std::vector<std::string> screen_texts(const Batch& batch, bool batched) {
    std::vector<std::string> texts(batch.size);
    auto make = [&] {
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = screen_text(batch, i);
    };
    // Only a batch's texts are made with the GIL released; one game's are made with it held.
    // Either way the caller's Serial keeps the batch from changing meanwhile.
    if (batched) {
        const py::gil_scoped_release free;
        make();
    } else {
        make();
    }
    return texts;
}

}  // namespace

void show_games(const Batch& batch, bool batched) {
    const std::vector<std::string> texts = screen_texts(batch, batched);
    // One game prints bare; a batch prints as one joined text, so its games come out together.
    if (!batched) {
        print_text(texts[0]);
        return;
    }
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        all += "game " + std::to_string(i) + "\n" + texts[i];
        // A text without a final newline gets one, so the next "game i" header starts on a line of
        // its own.
        if (texts[i].back() != '\n') all += '\n';
    }
    print_text(all);
}

py::object render_games(RenderMode mode, bool started, const Batch& batch, bool batched) {
    // With no mode the result is None even before the first reset; every other mode needs a
    // started game.
    if (mode == RenderMode::None) return py::none();
    if (!started) throw std::logic_error(NOT_STARTED_MESSAGE);
    const std::size_t n = batch.size;
    switch (mode) {
        case RenderMode::Ansi: {
            const std::vector<std::string> texts = screen_texts(batch, batched);
            if (!batched) return py::str(texts[0]);
            py::tuple screens(n);
            for (std::size_t i = 0; i < n; ++i) screens[i] = py::str(texts[i]);
            return screens;
        }
        case RenderMode::RgbArray: {
            py::array_t<std::uint8_t> frames = new_frames(n, batched);
            std::uint8_t* out = frames.mutable_data();
            auto draw = [&] {
                // Frames lie games first, FRAME_BYTES each: game 2's picture starts at byte 2 *
                // FRAME_BYTES of the buffer.
                for (std::size_t i = 0; i < n; ++i) draw_frame(batch, i, out + i * FRAME_BYTES);
            };
            if (batched) {
                const py::gil_scoped_release free;
                draw();
            } else {
                draw();
            }
            return frames;
        }
        // Prints, then leaves the switch to return None.
        case RenderMode::Human:
            show_games(batch, batched);
            break;
        case RenderMode::None:
            break;
    }
    return py::none();
}

py::object record_state(const GameRecorder* recorder) {
    if (recorder == nullptr) return py::none();
    // The count of finished games goes in so that a restore can count on from it.
    return py::make_tuple(recorder->every(), recorder->dir(), recorder->finished_games());
}

RecordState record_state_of(py::handle state, const std::string& what) {
    RecordState read;
    // None gives the default RecordState, which records nothing.
    if (state.is_none()) return read;
    // Only a real tuple of three fields: a list of the same values is refused.
    if (PyTuple_Check(state.ptr()) == 0 || py::len(state) != 3) {
        throw std::invalid_argument(what + ": its recordings' setting is not (every, dir, count)");
    }
    const py::tuple fields = py::reinterpret_borrow<py::tuple>(state);
    read.setting = record_setting_of(fields[0], fields[1]);
    read.finished = static_cast<std::uint64_t>(
        whole_number(fields[2], NumberRule{0, 0x7FFFFFFFFFFFFFFFLL, "a count of games"}));
    return read;
}

std::string keys_of(py::handle keys, const std::string& what) {
    // Only bytes pass; str or bytearray is refused with a ValueError.
    if (PyBytes_Check(keys.ptr()) == 0) {
        throw std::invalid_argument(what + ": a game's keys are bytes, not " + text_of(keys));
    }
    return std::string(py::reinterpret_borrow<py::bytes>(keys));
}

}  // namespace delve::env::binding
