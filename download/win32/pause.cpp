// The transfer's pauses on Windows: a waitable timer waited on to a QueryPerformanceCounter
// deadline. A high-resolution timer is used where the system has one; elsewhere the system timer
// is raised to 1 ms (timeBeginPeriod) so that a 1 ms pause does not take a 15.6 ms tick.
#include "download/pause.h"

#include <windows.h>
#include <timeapi.h>

#include <cstdint>

namespace bravik {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr UINT SYSTEM_TIMER_PERIOD_MS = 1;

// Raises the system timer resolution for the rest of the process, once, and lowers it again at
// exit. Only needed where no high-resolution waitable timer exists.
class CTimerPeriod {
public:
    CTimerPeriod() : m_bRaised(::timeBeginPeriod(SYSTEM_TIMER_PERIOD_MS) == TIMERR_NOERROR) {}
    ~CTimerPeriod() {
        if (m_bRaised) ::timeEndPeriod(SYSTEM_TIMER_PERIOD_MS);
    }
    CTimerPeriod(const CTimerPeriod&) = delete;
    CTimerPeriod& operator=(const CTimerPeriod&) = delete;

private:
    bool m_bRaised;
};

// One waitable timer per thread that pauses: a timer is waited on by one thread at a time.
class CThreadTimer {
public:
    CThreadTimer() {
        m_hTimer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
        if (!m_hTimer) {
            static CTimerPeriod period;  // process-wide, kept until exit
            m_hTimer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ~CThreadTimer() {
        if (m_hTimer) ::CloseHandle(m_hTimer);
    }
    CThreadTimer(const CThreadTimer&) = delete;
    CThreadTimer& operator=(const CThreadTimer&) = delete;

    // Blocks for about `ticks100ns` (relative); false if the timer cannot be used.
    bool Wait(LONGLONG ticks100ns) {
        if (!m_hTimer) return false;
        LARGE_INTEGER due;
        due.QuadPart = -ticks100ns;  // negative: relative to now
        if (!::SetWaitableTimer(m_hTimer, &due, 0, nullptr, nullptr, FALSE)) return false;
        return ::WaitForSingleObject(m_hTimer, INFINITE) == WAIT_OBJECT_0;
    }

private:
    HANDLE m_hTimer = nullptr;
};

LONGLONG Now() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

LONGLONG Frequency() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        ::QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

class CWaitableTimerPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds length) override {
        if (length.count() <= 0) return;
        const LONGLONG frequency = Frequency();
        const LONGLONG deadline = Now() + length.count() * frequency / 1000 +
                                  (length.count() * frequency % 1000 != 0 ? 1 : 0);
        thread_local CThreadTimer timer;
        // A timer may fire a little early against the performance counter; wait again for what
        // is left, so that a pause is never short.
        for (LONGLONG now = Now(); now < deadline; now = Now()) {
            LONGLONG left = (deadline - now) * 10'000'000 / frequency;
            if (left < 1) left = 1;
            if (!timer.Wait(left)) {
                // No timer at all: Sleep still blocks, at the system timer's resolution.
                ::Sleep(static_cast<DWORD>((left + 9'999) / 10'000));
            }
        }
    }
};

}  // namespace

CPause& DefaultPause() {
    static CWaitableTimerPause pause;
    return pause;
}

}  // namespace bravik
