// The transfer's pauses on Linux: clock_nanosleep to an absolute CLOCK_MONOTONIC deadline, with
// the calling thread's timer slack lowered so that a 1 ms pause is not stretched by 50 us.
#include "download/pause.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace bravik {
namespace {

// The kernel may wake a sleeper up to its timer slack late (50 us by default). 2048 pauses of
// 1 ms would grow by ~0.1 s; 1 us keeps each pause within a few microseconds of its length.
constexpr unsigned long TIMER_SLACK_NS = 1000;

void LowerTimerSlackOnce() {
    // Timer slack belongs to the thread, so each transfer thread lowers its own, once.
    thread_local bool lowered = false;
    if (lowered) return;
    // A refusal only costs precision, never correctness: the deadline still holds.
    (void)::prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS, 0, 0, 0);
    lowered = true;
}

class CMonotonicPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds length) override {
        LowerTimerSlackOnce();
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        const long long ns = deadline.tv_nsec + std::chrono::nanoseconds(length).count();
        deadline.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
        deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        // An absolute deadline makes a retry after a signal resume the same pause, not restart
        // it; clock_nanosleep returns the error number instead of setting errno.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
};

}  // namespace

CPause& DefaultPause() {
    static CMonotonicPause pause;
    return pause;
}

}  // namespace bravik
