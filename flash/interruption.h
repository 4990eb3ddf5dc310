// Holds off the signals that would end or stop a program while it writes to a device (Ctrl-C,
// kill, a terminal that closes, Ctrl-Z), so that a device is never left with half an image by
// accident. Shared by bravik-cli and the windows.
#pragma once

namespace bravik::flash {

// While an object lives, SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and the
// console closing) no longer end the process; they are counted instead, and the caller polls
// the counts from its waiting loop. A signal that is ignored when the guard is set up (nohup, a
// shell's background job) stays ignored and is never counted. The destructor restores what was
// there before. One object at a time, created on the thread that runs the command (a window: its
// window thread, which polls the counts from a timer).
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
    // A Ctrl-C after a first signal of any kind: the operator saw the writes go on and insists
    // that they stop. A second kill or hang-up alone never stops a write.
    bool StopAsked() const { return InterruptCount() >= 1 && SignalCount() >= 2; }

    // While held, a stop (Ctrl-Z: SIGTSTP, and SIGTTIN, SIGTTOU) waits; once released, a stop
    // that came meanwhile takes effect at once and the process stops as it would have, to go on
    // when continued (fg). Hold before starting the threads that write to devices (they take
    // the hold with them) and release once they have ended; from the guard's thread only.
    // Blocking is per thread and inherited: it covers only threads started after the hold, so a
    // window program, whose toolkit starts threads of its own, uses CDeferredStop instead.
    // Windows: nothing to hold.
    void HoldStops(bool held);
    // True while a stop waits for the hold to be released.
    bool StopWaiting() const;
};

}  // namespace bravik::flash
