// One call at a time on a native object, from any Python thread.
//
// Every call of Env, VectorEnv, Bot and _DatasetGames that reads or writes
// the object's engine holds the object's Serial from its first look at the
// engine to its return, so that two Python threads never meet inside one
// engine (a pool of threads rebuilt under another caller, a step under a
// read of the state). The values a call is handed are converted before it
// takes the Serial: a conversion may run Python code, which may call again.
//
// A call that finds the Serial taken waits for it with the GIL released: the
// call that holds it may need the GIL to finish (it prints, makes arrays, or
// takes the GIL back after the engine's work), so waiting with the GIL held
// would deadlock both. Free, it is taken without letting the GIL go, which
// costs next to nothing. A call made from inside another on the same object
// and thread (a stdout that calls back, a finalizer) is refused with
// RuntimeError rather than waiting on itself.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace delve::env::binding {

constexpr const char* REENTERED_MESSAGE =
    "this object is in a call already on this thread: it cannot be called from within that call";

class Serial {
  public:
    // Holds the Serial for the life of the guard.
    class Hold {
      public:
        explicit Hold(Serial& serial) : serial_(serial) {
            if (!serial.mutex_.try_lock()) {
                // Only this thread writes its own id, and only while it holds
                // the mutex: seen here, the holder is this very thread.
                if (serial.owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
                    throw std::logic_error(REENTERED_MESSAGE);
                }
                const pybind11::gil_scoped_release free;
                serial.mutex_.lock();
            }
            serial.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Hold() {
            serial_.owner_.store(std::thread::id(), std::memory_order_relaxed);
            serial_.mutex_.unlock();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold(Hold&&) = delete;
        Hold& operator=(Hold&&) = delete;

      private:
        Serial& serial_;
    };

  private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};  // the thread that holds mutex_, while it does
};

}  // namespace delve::env::binding
