// The pool runs every chunk of every run exactly once, and returns only when
// all of them are done, however many threads and chunks, run after run, the
// count of chunks changing from one run to the next (where a worker late for
// one run must not take a chunk of the next).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/thread_pool.h"

namespace delve::env {
namespace {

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
            const std::size_t chunks = c.chunks[static_cast<std::size_t>(run) % c.chunks.size()];
            std::vector<std::atomic<int>> runs(chunks);
            pool.run(chunks, [&](std::size_t chunk) { runs[chunk].fetch_add(1); });
            for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
                ASSERT_EQ(runs[chunk].load(), 1) << "run " << run << ", chunk " << chunk;
            }
        }
    }
}

}  // namespace
}  // namespace delve::env
