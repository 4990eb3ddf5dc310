// The platform's pause: never shorter than asked, also when signals interrupt it, and the
// transfer thread's timer slack lowered. Only lower bounds are checked: timing belongs in the
// bench.
#include "download/pause.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace bravik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DefaultPause, LastsAtLeastItsLength) {
    for (const auto length : {0ms, 1ms, 1ms, 1ms, 20ms}) {
        const auto start = Clock::now();
        DefaultPause().Pause(length);
        EXPECT_GE(Clock::now() - start, length);
    }
}

TEST(DefaultPause, SignalsDoNotShortenIt) {
    struct sigaction action {};
    action.sa_handler = [](int) {};  // no SA_RESTART: the sleep sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> done{false};
    Clock::duration slept{};
    std::thread sleeper([&] {
        const auto start = Clock::now();
        DefaultPause().Pause(100ms);
        slept = Clock::now() - start;
        done = true;
    });
    const pthread_t target = sleeper.native_handle();
    while (!done) {
        ::pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(5ms);
    }
    sleeper.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(slept, 100ms);
}

TEST(DefaultPause, LowersTheCallingThreadsTimerSlack) {
    long slack = -1;
    std::thread([&] {
        DefaultPause().Pause(0ms);
        slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    }).join();
    EXPECT_GT(slack, 0);
    EXPECT_LE(slack, 1000) << "nanoseconds";
}

}  // namespace
}  // namespace bravik
