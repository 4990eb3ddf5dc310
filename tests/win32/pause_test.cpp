// The Windows pause: never shorter than asked, also on several threads at once. Only lower bounds
// are checked here; how little longer a pause lasts belongs in a benchmark.
#include "download/pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace bravik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WaitableTimerPause, LastsAtLeastItsLength) {
    for (const auto length : {0ms, 1ms, 1ms, 1ms, 2ms, 20ms, 100ms}) {
        const auto start = Clock::now();
        DefaultPause().Pause(length);
        EXPECT_GE(Clock::now() - start, length) << length.count() << " ms";
    }
}

TEST(WaitableTimerPause, ThreadsPauseIndependently) {
    // Each thread waits on its own timer: one thread's pause never ends another's early.
    std::vector<std::thread> threads;
    std::vector<Clock::duration> slept(4);
    for (std::size_t i = 0; i < slept.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto length = std::chrono::milliseconds(5 + 10 * i);
            const auto start = Clock::now();
            for (int k = 0; k < 3; ++k) DefaultPause().Pause(length);
            slept[i] = (Clock::now() - start) - 3 * length;
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto extra : slept) EXPECT_GE(extra, Clock::duration::zero());
}

}  // namespace
}  // namespace bravik
