#include "env/thread_pool.h"

namespace delve::env {

ThreadPool::ThreadPool(int threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool() {
    stopping_ = true;  // published by the release below
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::work() {
    for (;;) {
        const std::size_t chunk = next_chunk_.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= chunks_) return;
        task_(context_, chunk);
    }
}

void ThreadPool::worker_loop() {
    std::uint64_t seen = 0;
    for (;;) {
        // A new run often follows at once: look a while before sleeping.
        std::uint64_t now = generation_.load(std::memory_order_acquire);
        for (int spin = 0; now == seen && spin < 2000; ++spin) {
            now = generation_.load(std::memory_order_acquire);
        }
        while (now == seen) {
            generation_.wait(seen, std::memory_order_acquire);
            now = generation_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stopping_) return;
        work();
        // The last worker out wakes the caller.
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

void ThreadPool::run(std::size_t chunks, Task task, void* context) {
    if (workers_.empty() || chunks <= 1) {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) task(context, chunk);
        return;
    }
    chunks_ = chunks;
    task_ = task;
    context_ = context;
    next_chunk_.store(0, std::memory_order_relaxed);
    running_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    work();
    // Every worker must have seen this run through before the next one can
    // start: wait for the last of them.
    for (int left = running_.load(std::memory_order_acquire); left != 0;
         left = running_.load(std::memory_order_acquire)) {
        running_.wait(left, std::memory_order_acquire);
    }
}

}  // namespace delve::env
