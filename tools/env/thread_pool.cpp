#include "env/thread_pool.h"

#include <chrono>

namespace delve::env {

namespace {

// A wait for another thread that is about to come (the next run, within
// microseconds when a Python loop steps again; the last chunk finishing)
// looks for it a while before sleeping, since waking a sleeping thread takes
// longer than that.
constexpr std::chrono::microseconds SPIN{50};

// Returns the value of `a` once `changed` holds for it.
template <typename T, typename Changed>
T wait_until(const std::atomic<T>& a, Changed changed) {
    T now = a.load(std::memory_order_acquire);
    const auto spin_until = std::chrono::steady_clock::now() + SPIN;
    for (int look = 1; !changed(now); ++look) {
        if (look % 256 == 0 && std::chrono::steady_clock::now() >= spin_until) break;
        now = a.load(std::memory_order_acquire);
    }
    while (!changed(now)) {
        a.wait(now, std::memory_order_acquire);
        now = a.load(std::memory_order_acquire);
    }
    return now;
}

// The chunk part of a run that is over: more than any run has chunks.
constexpr std::uint64_t CLOSED = 0xFFFFFFFFu;

constexpr std::uint64_t generation_of(std::uint64_t claim) {
    return claim >> 32;
}
constexpr std::uint64_t chunk_of(std::uint64_t claim) {
    return claim & CLOSED;
}

}  // namespace

ThreadPool::ThreadPool(int threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool() {
    stopping_.store(true, std::memory_order_relaxed);
    claim_.store(((generation_of(claim_.load()) + 1) & CLOSED) << 32, std::memory_order_release);
    claim_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::work(std::uint64_t generation) {
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    for (;;) {
        // Nothing left of this run (or it is over): this thread is done.
        if (generation_of(claim) != generation) return;
        const std::size_t chunks = chunks_.load(std::memory_order_acquire);
        if (chunk_of(claim) >= chunks) return;
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
            continue;  // another thread took it; `claim` is the word now
        }
        // The chunk is ours, and the run cannot end before it is done.
        task_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                              chunk_of(claim));
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) done_.notify_one();
        claim = claim_.load(std::memory_order_acquire);
    }
}

void ThreadPool::worker_loop() {
    std::uint64_t seen = 0;  // the last generation this worker looked at
    for (;;) {
        const std::uint64_t claim =
            wait_until(claim_, [seen](std::uint64_t now) { return generation_of(now) != seen; });
        seen = generation_of(claim);
        if (stopping_.load(std::memory_order_relaxed)) return;
        work(seen);
    }
}

void ThreadPool::run(std::size_t chunks, Task task, void* context) {
    if (workers_.empty() || chunks <= 1) {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) task(context, chunk);
        return;
    }
    // Close the last run first: a worker that read it late and tries to take
    // a chunk of it now fails, rather than taking one of this run before its
    // work is set.
    const std::uint64_t last = generation_of(claim_.load(std::memory_order_relaxed));
    claim_.store((last << 32) | CLOSED, std::memory_order_relaxed);
    // Released: a worker that sees the new count sees the run closed too.
    chunks_.store(chunks, std::memory_order_release);
    task_.store(task, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = (last + 1) & CLOSED;
    claim_.store(generation << 32, std::memory_order_release);  // publishes the run
    claim_.notify_all();
    work(generation);
    wait_until(done_, [chunks](std::size_t done) { return done == chunks; });
}

}  // namespace delve::env
