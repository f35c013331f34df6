#include "base/thread_pool.h"

#include <chrono>

namespace delve {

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

// The generation part of a block's word: 32 bits.
constexpr std::uint64_t GENERATION_MASK = 0xFFFFFFFFu;
// The chunk part of a block that is closed: more than any run has chunks.
constexpr std::uint64_t CLOSED = 0xFFFFFFFFu;

constexpr std::uint64_t generation_of(std::uint64_t word) {
    return word >> 32;
}
constexpr std::size_t chunk_of(std::uint64_t word) {
    return static_cast<std::size_t>(word & GENERATION_MASK);
}

// The first chunk of thread `self`'s block, of `chunks` over `threads`.
constexpr std::size_t block_start(std::size_t self, std::size_t chunks, std::size_t threads) {
    return self * chunks / threads;
}

}  // namespace

ThreadPool::ThreadPool(int threads) : blocks_(static_cast<std::size_t>(threads < 1 ? 1 : threads)) {
    for (std::size_t self = 1; self < blocks_.size(); ++self) {
        workers_.emplace_back([this, self] { worker_loop(self); });
    }
}

ThreadPool::~ThreadPool() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.store((generation_.load() + 1) & GENERATION_MASK, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::work(std::uint64_t generation, std::size_t self) {
    const std::size_t blocks = blocks_.size();
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t owner = (self + k) % blocks;
        Block& block = blocks_[owner];
        std::uint64_t word = block.next.load(std::memory_order_acquire);
        for (;;) {
            // The run is over (every block moves on to the next at once):
            // this thread is done.
            if (generation_of(word) != generation) return;
            const std::size_t chunks = chunks_.load(std::memory_order_acquire);
            if (chunk_of(word) >= block_start(owner + 1, chunks, blocks)) break;  // the next block
            if (!block.next.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
                continue;  // another thread took it; `word` is the block's now
            }
            // The chunk is ours, and the run cannot end before it is done.
            task_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                                  chunk_of(word), self);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) done_.notify_one();
            word = block.next.load(std::memory_order_acquire);
        }
    }
}

void ThreadPool::worker_loop(std::size_t self) {
    std::uint64_t seen = 0;  // the last generation this worker looked at
    for (;;) {
        seen = wait_until(generation_, [seen](std::uint64_t now) { return now != seen; });
        if (stopping_.load(std::memory_order_relaxed)) return;
        work(seen, self);
    }
}

void ThreadPool::run(std::size_t chunks, Task task, void* context) {
    if (workers_.empty() || chunks <= 1) {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) task(context, chunk, 0);
        return;
    }
    // Close the last run's blocks first: a thread that read one of them
    // late and tries to take a chunk of it now fails, rather than taking one
    // of this run before its work is set. Released with the count: a thread
    // that sees the new count sees its blocks closed too.
    const std::uint64_t last = generation_.load(std::memory_order_relaxed);
    for (Block& block : blocks_) block.next.store((last << 32) | CLOSED, std::memory_order_relaxed);
    chunks_.store(chunks, std::memory_order_release);
    task_.store(task, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = (last + 1) & GENERATION_MASK;
    // Each block opens at its first chunk, under the new generation: a
    // thread late for the last run finds its blocks moved on and stops. The
    // stores are released, so a thread that sees a block of this run sees
    // the run's work too.
    for (std::size_t self = 0; self < blocks_.size(); ++self) {
        blocks_[self].next.store((generation << 32) | block_start(self, chunks, blocks_.size()),
                                 std::memory_order_release);
    }
    generation_.store(generation, std::memory_order_release);  // wakes the workers
    generation_.notify_all();
    work(generation, 0);
    wait_until(done_, [chunks](std::size_t done) { return done == chunks; });
}

}  // namespace delve
