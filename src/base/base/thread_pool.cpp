#include "base/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/number_rule.h"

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

// This thread is running chunks of some pool: a worker always, a caller
// while its call runs. A call it makes then runs inline.
thread_local bool in_pool = false;

// Marks the calling thread as in a pool for the time of its call.
struct InPool {
    InPool() { in_pool = true; }
    ~InPool() { in_pool = false; }
    InPool(const InPool&) = delete;
    InPool& operator=(const InPool&) = delete;
};

std::thread start_thread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace

int default_threads() {
    const auto cores = static_cast<long long>(std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores, 1LL, JOBS_RULE.high));
}

ThreadStartError::ThreadStartError(int threads, const std::string& why)
    : std::runtime_error("cannot start " + std::to_string(threads) + " threads: " + why) {}

ThreadPool::ThreadPool(int threads) : ThreadPool(threads, start_thread) {}

ThreadPool::ThreadPool(int threads, const StartThread& start)
    : blocks_(static_cast<std::size_t>(threads < 1 ? 1 : threads)) {
    workers_.reserve(blocks_.size() - 1);
    try {
        for (std::size_t self = 1; self < blocks_.size(); ++self) {
            workers_.push_back(start([this, self] {
                in_pool = true;
                worker_loop(self);
            }));
        }
    } catch (const std::exception& e) {
        stop_workers();  // those that did start
        throw ThreadStartError(static_cast<int>(blocks_.size()), e.what());
    }
}

ThreadPool::~ThreadPool() {
    stop_workers();
}

void ThreadPool::stop_workers() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.store((generation_.load() + 1) & GENERATION_MASK, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void ThreadPool::fail() noexcept {
    if (!failed_.exchange(true, std::memory_order_acq_rel)) error_ = std::current_exception();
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
            // The chunk is ours, and the run cannot end before it is counted.
            // Once a chunk has thrown, the others are counted without being run.
            if (!failed_.load(std::memory_order_relaxed)) {
                try {
                    task_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                                          chunk_of(word), self);
                } catch (...) {
                    fail();
                }
            }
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
    if constexpr (sizeof(std::size_t) > 4) {
        if (chunks > MAX_CHUNKS) {
            throw std::length_error("a run of " + std::to_string(chunks) +
                                    " chunks: a pool runs at most " + std::to_string(MAX_CHUNKS) +
                                    " at a time");
        }
    }
    // Alone, or nested in a chunk of a pool: every chunk here, in turn. A
    // throw ends the call at once, as the chunks after it are skipped.
    const auto inline_run = [&] {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) task(context, chunk, 0);
    };
    if (in_pool) return inline_run();
    const InPool inside;
    if (workers_.empty() || chunks <= 1) return inline_run();
    const std::lock_guard<std::mutex> calling(calling_);  // a second caller waits here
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
    // Every chunk is counted: no thread takes one of this run any more.
    if (failed_.load(std::memory_order_relaxed)) {
        const std::exception_ptr error = std::exchange(error_, nullptr);
        failed_.store(false, std::memory_order_relaxed);
        std::rethrow_exception(error);
    }
}

}  // namespace delve
