// The pool runs every chunk of every run exactly once, however many threads
// and chunks, run after run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "env/thread_pool.h"

namespace delve::env {
namespace {

TEST(ThreadPool, RunsEveryChunkOnceRunAfterRun) {
    struct Case {
        int threads;
        std::size_t chunks;
    };
    const Case cases[] = {{1, 0}, {1, 5}, {2, 0}, {2, 1}, {2, 2}, {3, 100}, {8, 3}, {5, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.chunks) +
                     " chunks");
        ThreadPool pool(c.threads);
        EXPECT_EQ(pool.threads(), c.threads);
        std::vector<std::atomic<int>> runs(c.chunks);
        constexpr int RUNS = 200;
        for (int run = 0; run < RUNS; ++run) {
            pool.run(c.chunks, [&](std::size_t chunk) { runs[chunk].fetch_add(1); });
        }
        for (std::size_t chunk = 0; chunk < c.chunks; ++chunk) {
            EXPECT_EQ(runs[chunk].load(), RUNS) << "chunk " << chunk;
        }
    }
}

}  // namespace
}  // namespace delve::env
