// Holds off the signals that would end bravik-cli while it writes to a device (Ctrl-C, kill,
// a terminal that closes), so that a device is never left with half an image by accident.
#pragma once

namespace bravik::cli {

// While an object lives, SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and the
// console closing) no longer end the process; they are counted instead, and the caller polls
// the counts from its waiting loop. The destructor restores what was there before. One object at
// a time, on any thread.
class CInterruptionGuard {
public:
    CInterruptionGuard();
    ~CInterruptionGuard();
    CInterruptionGuard(const CInterruptionGuard&) = delete;
    CInterruptionGuard& operator=(const CInterruptionGuard&) = delete;

    // Signals of any of the three kinds received since the guard was set up.
    int SignalCount() const;
    // Interrupts (SIGINT, Ctrl-C) among them: the second one asks for the transfer to stop.
    int InterruptCount() const;
};

}  // namespace bravik::cli
