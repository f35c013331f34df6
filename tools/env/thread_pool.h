// A pool of threads that runs one batch of work at a time, called many times
// a second: the workers stay between calls, wait on an atomic (a futex on
// Linux) rather than a lock, and take chunks of the work as they come free,
// the calling thread among them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace delve::env {

class ThreadPool {
  public:
    // `threads` threads in all, the caller's included: threads - 1 workers.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls `task(context, chunk)` once for every chunk from 0 to chunks - 1,
    // spread over the threads, and returns when every call has returned. A
    // task must not throw. Not to be called from two threads at once.
    using Task = void (*)(void* context, std::size_t chunk);
    void run(std::size_t chunks, Task task, void* context);

    // The same with a callable, which must outlive the call.
    template <typename F>
    void run(std::size_t chunks, const F& f) {
        run(
            chunks,
            [](void* context, std::size_t chunk) { (*static_cast<const F*>(context))(chunk); },
            const_cast<void*>(static_cast<const void*>(&f)));
    }

  private:
    void work();
    void worker_loop();

    std::vector<std::thread> workers_;
    std::atomic<std::uint64_t> generation_{0};  // one more for every run, and for the end
    std::atomic<std::size_t> next_chunk_{0};
    std::atomic<int> running_{0};  // workers not yet done with this run
    std::size_t chunks_ = 0;
    Task task_ = nullptr;
    void* context_ = nullptr;
    bool stopping_ = false;
};

}  // namespace delve::env
