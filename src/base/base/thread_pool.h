// The one way work is shared out on threads, in the engine and in the lab:
// the environments step their batches on a pool many times a second, and the
// lab's long commands (sim, stats, dataset) share their seeds out on one,
// each through parallel_for.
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
//
// What a call promises, whoever makes it:
// - A chunk that throws, on any thread, does not end the process: the call
//   returns once every chunk of it has either finished or been skipped (the
//   chunks not yet begun when one throws are skipped), then rethrows the
//   first exception; the others are dropped. The next call runs every one
//   of its chunks exactly once.
// - A call made from inside a chunk, on this pool or any other, runs its
//   chunks inline on the thread that makes it, one after another: nested
//   loops never wait for threads that are busy with the outer one.
// - Calls from two threads at once on one pool are serialized: the second
//   waits until the first has returned, then runs on all the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace delve {

// One per core, at least 1 and at most 256 (JOBS_RULE's bounds): the
// threads a command or an environment takes when it is not told.
int default_threads();

// A pool whose threads the system would not start: "cannot start 256
// threads: Resource temporarily unavailable". The threads that had started
// are stopped and joined before it is thrown.
class ThreadStartError : public std::runtime_error {
  public:
    ThreadStartError(int threads, const std::string& why);
};

class ThreadPool {
  public:
    // The chunks one call can have: a chunk's number is kept in 32 bits.
    static constexpr std::uint64_t MAX_CHUNKS = 0xFFFFFFFFu;

    // How a worker is started: std::thread(body) unless a test says otherwise.
    using StartThread = std::function<std::thread(std::function<void()> body)>;

    // `threads` threads in all, the caller's included: threads - 1 workers.
    // ThreadStartError when one cannot be started.
    explicit ThreadPool(int threads);
    ThreadPool(int threads, const StartThread& start);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls `task(context, chunk, thread)` once for every chunk from 0 to
    // chunks - 1, spread over the threads, and returns when every call has
    // returned (see above for a chunk that throws). `thread` (0 for the
    // caller, up to threads() - 1) tells which thread makes the call, for
    // work that keeps a share of its own per thread; no two calls of one
    // thread overlap within one run. std::length_error, before any chunk,
    // for more than MAX_CHUNKS chunks. parallel_for is the way to call it.
    using Task = void (*)(void* context, std::size_t chunk, std::size_t thread);
    void run(std::size_t chunks, Task task, void* context);

  private:
    // Takes and does chunks of the run `generation` until none is left,
    // starting with the block of thread `self` (0 is the caller's).
    void work(std::uint64_t generation, std::size_t self);
    void worker_loop(std::size_t self);
    void stop_workers();
    // Keeps the first exception of the run, and has the rest skipped.
    void fail() noexcept;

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
    std::atomic<std::size_t> done_{0};          // chunks of this run done or skipped
    // The run's work, set before its generation starts and read by whoever
    // took one of its chunks, which keeps the run from ending meanwhile.
    std::atomic<std::size_t> chunks_{0};
    std::atomic<Task> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<bool> stopping_{false};
    // A chunk of this run threw: the chunks not begun are skipped. Set
    // once a run, by the thread that then keeps its exception in error_,
    // which the caller reads once every chunk is counted in done_.
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    std::mutex calling_;  // held by the thread whose call is running on the workers
};

// Calls `body(begin, end)` (or `body(begin, end, thread)`, with the thread
// as ThreadPool::run gives it) for consecutive ranges of `grain` indices
// (the last one shorter) that together cover 0 to count - 1, spread over
// the pool's threads; returns when all are done. The ranges' bounds do not
// depend on the threads, so neither do results that are put together in
// the order of the indices. A range that throws: see ThreadPool.
template <typename Body>
void parallel_for(ThreadPool& pool, std::size_t count, std::size_t grain, const Body& body) {
    struct Loop {
        const Body* body;
        std::size_t count;
        std::size_t grain;
    };
    if (grain == 0) grain = 1;
    const Loop loop{&body, count, grain};
    pool.run(
        count / grain + (count % grain != 0 ? 1 : 0),
        [](void* context, std::size_t chunk, std::size_t thread) {
            const Loop& l = *static_cast<const Loop*>(context);
            const std::size_t begin = chunk * l.grain;
            const std::size_t end = l.count - begin < l.grain ? l.count : begin + l.grain;
            if constexpr (std::is_invocable_v<const Body&, std::size_t, std::size_t, std::size_t>) {
                (*l.body)(begin, end, thread);
            } else {
                (*l.body)(begin, end);
            }
        },
        const_cast<void*>(static_cast<const void*>(&loop)));
}

}  // namespace delve
