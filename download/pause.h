// The transfer's pauses, behind a seam so that protocol tests need not wait.
#pragma once

#include <chrono>

namespace bravik {

class CPause {
public:
    virtual ~CPause() = default;
    // Returns no earlier than `length` after the call, on a monotonic clock, and only a little
    // later. Never busy-waits.
    virtual void Pause(std::chrono::milliseconds length) = 0;
};

// The real clock of this platform.
CPause& DefaultPause();

}  // namespace bravik
