// The one way work is shared out on threads, in the engine and in the lab:
// the environments step their batches on a pool many times a second, and the
// lab's long commands (sim, stats) share their seeds out on one.
//
// A pool of threads runs one batch of work at a time, called many times
// a second: the workers stay between calls, wait on an atomic (a futex on
// Linux) rather than a lock, and take chunks of the work as they come free,
// the calling thread among them. Each thread starts on a block of chunks of
// its own, the same from one run to the next, so that the memory of those
// chunks stays in its core's cache; a thread done with its block helps with
// the others'. A call waits only for the chunks to be done, never for a
// worker to wake up: on a busy machine a worker that comes late finds the
// work done, and the caller has done it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace delve {

class ThreadPool {
  public:
    // `threads` threads in all, the caller's included: threads - 1 workers.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls `task(context, chunk, thread)` once for every chunk from 0 to
    // chunks - 1, spread over the threads, and returns when every call has
    // returned. `thread` (0 for the caller, up to threads() - 1) tells which
    // thread makes the call, for work that keeps a share of its own per
    // thread; no two calls of one thread overlap. A task must not throw.
    // Not to be called from two threads at once.
    using Task = void (*)(void* context, std::size_t chunk, std::size_t thread);
    void run(std::size_t chunks, Task task, void* context);

    // The same with a callable, `f(chunk)` or `f(chunk, thread)`, which must
    // outlive the call.
    template <typename F>
    void run(std::size_t chunks, const F& f) {
        run(
            chunks,
            [](void* context, std::size_t chunk, std::size_t thread) {
                const F& call = *static_cast<const F*>(context);
                if constexpr (std::is_invocable_v<const F&, std::size_t, std::size_t>) {
                    call(chunk, thread);
                } else {
                    call(chunk);
                }
            },
            const_cast<void*>(static_cast<const void*>(&f)));
    }

  private:
    // Takes and does chunks of the run `generation` until none is left,
    // starting with the block of thread `self` (0 is the caller's).
    void work(std::uint64_t generation, std::size_t self);
    void worker_loop(std::size_t self);

    // A thread's block of chunks: the run and the block's next chunk in one
    // word, the generation (one more for every run) in the high 32 bits and
    // the chunk in the low 32. A chunk is taken by moving the word on, so a
    // thread late for a run cannot take a chunk of the next one. A line of
    // its own, so that taking chunks of one block does not slow another's.
    struct alignas(64) Block {
        std::atomic<std::uint64_t> next{0};
    };

    std::vector<std::thread> workers_;
    std::vector<Block> blocks_;                 // one per thread, the caller's first
    std::atomic<std::uint64_t> generation_{0};  // the run under way, for the workers to see
    std::atomic<std::size_t> done_{0};          // chunks of this run done
    // The run's work, set before its generation starts and read by whoever
    // took one of its chunks, which keeps the run from ending meanwhile.
    std::atomic<std::size_t> chunks_{0};
    std::atomic<Task> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<bool> stopping_{false};
};

}  // namespace delve
