// CQtProcessGuard: what keeps the Linux window program from ending or stopping while it writes a
// device, as bravik-cli is kept: SIGINT, SIGTERM and SIGHUP end it only once the transfers under
// way have finished and been recorded, Ctrl-Z waits for them, and a display that goes away (the
// toolkit then calls exit) waits for them too.
#pragma once

#include <QObject>
#include <QTimer>

#include "flash/deferred_stop.h"
#include "flash/interruption.h"

namespace bravik {

// The status after the operator stopped the writes: bravik-cli's EXIT_INTERRUPTED.
inline constexpr int WINDOW_EXIT_INTERRUPTED = 130;
// How often the window's thread looks at the signals received.
inline constexpr int PROCESS_GUARD_PERIOD_MS = 50;

class CQtProcessGuard final : public QObject {
public:
    // On the application's thread, once the application object exists (its exit handler must
    // run before the toolkit's own) and before any window. A first SIGINT, SIGTERM or SIGHUP asks
    // every writer to take no new device (flash::EndWrites) and, once none is written, ends every
    // event loop: the windows' exec() return and main returns ExitStatus(). A Ctrl-C after a
    // first signal while devices are written stops their transfers (flash::StopWrites), as in
    // bravik-cli. A signal ignored at start stays ignored.
    CQtProcessGuard();
    // The program's own end, after its windows have gone.
    ~CQtProcessGuard() override;
    CQtProcessGuard(const CQtProcessGuard&) = delete;
    CQtProcessGuard& operator=(const CQtProcessGuard&) = delete;

    // What main returns: 0, as bravik-cli's watch does after a signal that let the writes end;
    // WINDOW_EXIT_INTERRUPTED after the operator's stop.
    int ExitStatus() const { return m_nStatus; }

private:
    void Tick();

    flash::CInterruptionGuard m_signals;
    flash::CDeferredStop m_stops;
    QTimer m_timer;
    int m_nStatus = 0;
};

// True once the window's thread takes no more work from other threads: its loops have ended for
// good (after a signal), or the process is exiting. A worker's call into the window is then
// skipped, so that a transfer's end and its record never wait for a window thread that is gone.
bool WindowThreadGone();

}  // namespace bravik
