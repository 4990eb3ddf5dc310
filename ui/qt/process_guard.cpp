// CQtProcessGuard: the signals seen on the window's thread from a timer, and an exit handler that
// lets the writes end before the process does.
#include "ui/qt/process_guard.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "device/hid_platform.h"
#include "download/pause.h"
#include "flash/writes_in_progress.h"
#include "flashlog/flash_log.h"

namespace bravik {
namespace {

std::atomic<bool> g_guardAlive{false};
std::atomic<bool> g_windowThreadGone{false};

// Runs when something calls exit() while the windows still run: the toolkit does so from the
// window's thread when the display goes away ("The X11 connection broke"). The stations take no
// new device, the transfers under way finish and are recorded (the workers' calls into the
// window are skipped from here on), then the process ends at once: the threads still running
// must not meet the destructors of the statics that exit would run next.
extern "C" void FinishWritesAtExit() {
    if (!g_guardAlive.load()) return;  // main returned: nothing is running any more
    g_windowThreadGone.store(true);
    flash::EndWrites();
    flash::WaitForNoWrites();
    std::fflush(nullptr);
    // The status exit was given is not known here; the toolkit's is 1 (the display is gone).
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

bool WindowThreadGone() { return g_windowThreadGone.load(std::memory_order_acquire); }

CQtProcessGuard::CQtProcessGuard() {
    // exit() destroys statics and calls its handlers in the reverse order of their making: the
    // statics a transfer and its record use (the device platform, the pause, the error
    // categories) are made now, so that they outlive the handler's wait.
    (void)DefaultHidPlatform();
    (void)DefaultPause();
    (void)make_error_code(HidError{});
    (void)FlashLogCategory();
    static const bool registered = std::atexit(FinishWritesAtExit) == 0;
    (void)registered;
    g_guardAlive.store(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(PROCESS_GUARD_PERIOD_MS);
}

CQtProcessGuard::~CQtProcessGuard() { g_guardAlive.store(false); }

void CQtProcessGuard::Tick() {
    m_stops.Poll();
    if (m_signals.SignalCount() == 0) return;
    // No new device from now on; the writes in progress go on, and a box that would wait for the
    // operator is no longer shown.
    flash::EndWrites();
    if (flash::WritesInProgress() != 0) {
        if (m_signals.StopAsked() && m_nStatus != WINDOW_EXIT_INTERRUPTED) {
            flash::StopWrites();
            m_nStatus = WINDOW_EXIT_INTERRUPTED;
        }
        return;
    }
    m_timer.stop();
    g_windowThreadGone.store(true, std::memory_order_release);
    // Every loop ends, the nested dialogs' included, and none starts again.
    QCoreApplication::exit(ExitStatus());
}

}  // namespace bravik
