// The pool runs every chunk of every run exactly once, and returns only when
// all of them are done, however many threads and chunks, run after run, the
// count of chunks changing from one run to the next (where a worker late for
// one run must not take a chunk of the next). A chunk that throws, on the
// caller or on a worker, comes back to the caller once no chunk of its call
// runs any more, and the pool goes on; a call from inside a chunk runs
// inline; two threads calling one pool take turns; a pool whose threads
// cannot all start says so and leaves no thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/thread_pool.h"

namespace delve {
namespace {

// Runs `chunks` chunks on `pool` and checks that each ran exactly once.
void expect_each_chunk_once(ThreadPool& pool, std::size_t chunks) {
    std::vector<std::atomic<int>> runs(chunks);
    parallel_for(pool, chunks, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t chunk = begin; chunk < end; ++chunk) runs[chunk].fetch_add(1);
    });
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        ASSERT_EQ(runs[chunk].load(), 1) << "chunk " << chunk << " of " << chunks;
    }
}

TEST(ThreadPool, RunsEveryChunkOnceRunAfterRun) {
    struct Case {
        int threads;
        std::vector<std::size_t> chunks;  // of the runs, in turn
    };
    const Case cases[] = {
        {1, {0, 5}}, {2, {0, 1, 2, 7}}, {3, {100, 3, 1, 40}}, {8, {3, 9}}, {5, {257, 2, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads");
        ThreadPool pool(c.threads);
        EXPECT_EQ(pool.threads(), c.threads);
        for (int run = 0; run < 500; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            expect_each_chunk_once(pool, c.chunks[static_cast<std::size_t>(run) % c.chunks.size()]);
        }
    }
}

TEST(ParallelFor, RangesOfTheGrainCoverEveryIndexOnce) {
    struct Case {
        int threads;
        std::size_t count;
        std::size_t grain;
    };
    const Case cases[] = {{1, 10, 3},   {2, 0, 4},   {2, 64, 64}, {3, 65, 64},
                          {4, 1000, 7}, {5, 3, 100}, {3, 17, 0}};  // grain 0 counts as 1
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.count) +
                     " indices by " + std::to_string(c.grain));
        ThreadPool pool(c.threads);
        const std::size_t grain = c.grain == 0 ? 1 : c.grain;
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<int> misplaced{0};
        parallel_for(pool, c.count, c.grain,
                     [&](std::size_t begin, std::size_t end, std::size_t thread) {
                         const bool whole = end - begin == grain || end == c.count;
                         if (begin % grain != 0 || !whole || begin >= end ||
                             thread >= static_cast<std::size_t>(pool.threads())) {
                             misplaced.fetch_add(1);
                         }
                         for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
                     });
        EXPECT_EQ(misplaced.load(), 0);
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << i;
    }
}

// Where the chunk that throws runs.
enum class Thrower { Caller, Worker, Every };

TEST(ThreadPool, AThrowReachesTheCallerOnceNoChunkRunsAndThePoolGoesOn) {
    struct Case {
        int threads;
        std::size_t chunks;
        Thrower thrower;
    };
    const Case cases[] = {
        {2, 8, Thrower::Caller},  {4, 64, Thrower::Caller}, {2, 8, Thrower::Worker},
        {4, 64, Thrower::Worker}, {3, 40, Thrower::Every},  {1, 5, Thrower::Every},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.chunks) +
                     " chunks, thrower " + std::to_string(static_cast<int>(c.thrower)));
        ThreadPool pool(c.threads);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            std::atomic<int> running{0};
            std::atomic<bool> thrown{false};
            std::atomic<bool> returned{false};
            std::atomic<int> late{0};  // chunks that began after the call had returned
            bool caught = false;
            try {
                parallel_for(pool, c.chunks, 1, [&](std::size_t, std::size_t, std::size_t thread) {
                    if (returned.load()) late.fetch_add(1);
                    running.fetch_add(1);
                    const bool throws = c.thrower == Thrower::Every ||
                                        (c.thrower == Thrower::Caller && thread == 0) ||
                                        (c.thrower == Thrower::Worker && thread != 0);
                    if (!throws && c.thrower == Thrower::Worker && thread == 0) {
                        // The caller holds on until a worker has thrown, so
                        // that one surely does.
                        while (!thrown.load()) std::this_thread::yield();
                    }
                    if (!throws) {
                        // Still at work when the throw comes.
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    running.fetch_sub(1);
                    if (throws) {
                        thrown.store(true);
                        throw std::runtime_error("chunk failed");
                    }
                });
            } catch (const std::runtime_error& e) {
                caught = true;
                EXPECT_STREQ(e.what(), "chunk failed");
                EXPECT_EQ(running.load(), 0) << "the call returned while chunks ran";
            }
            returned.store(true);
            EXPECT_TRUE(caught);
            EXPECT_EQ(late.load(), 0);
            expect_each_chunk_once(pool, c.chunks);
            expect_each_chunk_once(pool, c.chunks + 3);
        }
    }
}

TEST(ThreadPool, ACallFromInsideAChunkRunsInline) {
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ThreadPool pool(threads);
        ThreadPool other(3);
        constexpr std::size_t OUTER = 16;
        constexpr std::size_t INNER = 10;
        std::vector<std::atomic<int>> runs(OUTER * INNER * 2);
        std::atomic<int> elsewhere{0};  // inner chunks not run by the outer chunk's thread
        parallel_for(pool, OUTER, 1, [&](std::size_t outer, std::size_t) {
            const std::thread::id here = std::this_thread::get_id();
            for (ThreadPool* inner_pool : {&pool, &other}) {
                const std::size_t base = (outer * 2 + (inner_pool == &pool ? 0 : 1)) * INNER;
                parallel_for(*inner_pool, INNER, 1, [&](std::size_t inner, std::size_t) {
                    if (std::this_thread::get_id() != here) elsewhere.fetch_add(1);
                    runs[base + inner].fetch_add(1);
                });
            }
        });
        EXPECT_EQ(elsewhere.load(), 0);
        for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
        expect_each_chunk_once(pool, 50);
        expect_each_chunk_once(other, 50);
    }
}

TEST(ThreadPool, TwoThreadsCallingOnePoolTakeTurns) {
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ThreadPool pool(threads);
        std::atomic<int> wrong{0};
        std::atomic<int> inside{0};  // calls under way at once
        const auto caller = [&](std::size_t chunks) {
            for (int run = 0; run < 300; ++run) {
                std::vector<std::atomic<int>> runs(chunks);
                parallel_for(pool, chunks, 1, [&](std::size_t chunk, std::size_t) {
                    if (chunk == 0 && inside.fetch_add(1) != 0) wrong.fetch_add(1);
                    runs[chunk].fetch_add(1);
                    if (chunk == 0) inside.fetch_sub(1);
                });
                for (const std::atomic<int>& r : runs) {
                    if (r.load() != 1) wrong.fetch_add(1);
                }
            }
        };
        std::thread first(caller, 37);
        std::thread second(caller, 5);
        first.join();
        second.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(ThreadPool, AThreadThatCannotStartIsAnErrorInWords) {
    const std::string refusal =
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
    for (const int started : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(started) + " workers start");
        std::atomic<int> ended{0};  // workers whose thread has returned
        int asked = 0;
        const ThreadPool::StartThread start = [&](std::function<void()> body) {
            if (asked++ == started) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread([body = std::move(body), &ended] {
                body();
                ended.fetch_add(1);
            });
        };
        try {
            ThreadPool pool(5, start);
            ADD_FAILURE() << "the pool was made";
        } catch (const ThreadStartError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot start 5 threads: " + refusal);
        }
        EXPECT_EQ(ended.load(), started) << "the workers that started were not all joined";
    }
}

TEST(ThreadPool, MoreChunksThanItsCountHoldsAreRefused) {
    if constexpr (sizeof(std::size_t) > 4) {
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ThreadPool pool(threads);
            std::atomic<int> calls{0};
            const auto count = static_cast<std::size_t>(ThreadPool::MAX_CHUNKS) + 1;
            EXPECT_THROW(
                parallel_for(pool, count, 1, [&](std::size_t, std::size_t) { calls.fetch_add(1); }),
                std::length_error);
            EXPECT_EQ(calls.load(), 0);
            // The same indices in ranges of 2^28 fit.
            std::atomic<std::size_t> last{0};
            parallel_for(pool, count, std::size_t{1} << 28, [&](std::size_t, std::size_t end) {
                if (end == count) last.store(end);
            });
            EXPECT_EQ(last.load(), count);
            expect_each_chunk_once(pool, 9);
        }
    }
}

}  // namespace
}  // namespace delve
