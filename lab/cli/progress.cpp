/*
 * Shows a progress bar from a background thread while worker threads only add to an atomic
 * counter. The constructor starts the drawing thread only when standard error is a terminal.
 * draw_until_finished redraws every PERIOD from done_ until finish sets finished_ under the mutex
 * and wakes it. finish can be called early and again from the destructor, because after the first
 * join the thread is no longer joinable and is not joined twice.
 */
#include "lab/cli/progress.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/console.h"

namespace delve::lab {

namespace {

constexpr int WIDTH = 30;  // of the bar, in characters
constexpr std::chrono::milliseconds PERIOD{200};

using Clock = std::chrono::steady_clock;

void draw(const char* unit, std::int64_t done, std::int64_t total, double elapsed) {
    const double fraction =
        total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // Example: 1234 of 4000 gives a fraction of 0.3085, 9 of 30 cells filled, and " 31%".
    const int filled = static_cast<int>(fraction * WIDTH);
    char left[32] = "--";
    if (done > 0) {
        // Time left assumes the rate so far holds. Example: 10 s for 1000 of 4000 gives 10 × 3000
        // / 1000 = 30 s.
        const double seconds =
            elapsed * static_cast<double>(total - done) / static_cast<double>(done);
        std::snprintf(left, sizeof left, "%.0fs", seconds);
    }
    std::fprintf(stderr, "\r[%s%s] %3.0f%% %lld/%lld %s, %s left ",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(WIDTH - filled), ' ').c_str(), 100 * fraction,
                 static_cast<long long>(done), static_cast<long long>(total), unit, left);
}

}  // namespace

Progress::Progress(const char* unit, std::int64_t total) : unit_(unit), total_(total) {
    if (!platform::stderr_is_terminal()) return;
    try {
        // If the thread cannot be made, drawer_ stays unjoinable, so finish only sets the flag.
        drawer_ = std::thread([this] { draw_until_finished(); });
    } catch (const std::system_error&) {
        // No thread to spare: the work goes on without its bar.
    }
}

Progress::~Progress() {
    finish();
}

void Progress::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    if (drawer_.joinable()) drawer_.join();
}

void Progress::draw_until_finished() {
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate wait returns false on a plain timeout, which draws, and true once finished_ is
    // set. The first draw therefore comes one PERIOD after the start.
    while (!wake_.wait_for(lock, PERIOD, [this] { return finished_; })) {
        draw(unit_, done_.load(), total_,
             std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::fputs("\r\033[K", stderr);  // the bar gives way to what comes next
}

}  // namespace delve::lab
