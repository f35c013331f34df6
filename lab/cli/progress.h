// How far a long command is: one display for every command of the lab that
// runs for a while. On standard error, and only when it is a terminal, a bar
// redrawn five times a second by a thread of its own,
//
//   [#########                     ]  31% 1234/4000 games, 12s left
//
// until the work is done, when the line is cleared for what the command
// prints next. With standard error on a file or a pipe it draws nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace delve::lab {

class Progress {
  public:
    // Starts drawing, when standard error is a terminal: `total` of `unit`
    // ("games", "floors") to do, none done yet.
    Progress(const char* unit, std::int64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The count of work done, which the work adds to from any thread.
    std::atomic<std::int64_t>& done() { return done_; }

    // Stops drawing and clears the line; the destructor does it otherwise.
    void finish();

  private:
    void draw_until_finished();

    const char* unit_;
    std::int64_t total_;
    std::atomic<std::int64_t> done_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread drawer_;
};

}  // namespace delve::lab
