// The interruption guard on Windows: a console control handler that only counts.
#include "flash/interruption.h"

#include <windows.h>

#include <atomic>

namespace bravik::flash {
namespace {

std::atomic<int> g_signals{0};
std::atomic<int> g_interrupts{0};

BOOL WINAPI CountControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            g_interrupts.fetch_add(1, std::memory_order_relaxed);
            [[fallthrough]];
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            g_signals.fetch_add(1, std::memory_order_relaxed);
            // Windows ends the process a few seconds after CTRL_CLOSE_EVENT whatever the handler
            // returns; until then the transfer goes on.
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

CInterruptionGuard::CInterruptionGuard() {
    g_signals.store(0);
    g_interrupts.store(0);
    ::SetConsoleCtrlHandler(CountControlEvent, TRUE);
}

CInterruptionGuard::~CInterruptionGuard() { ::SetConsoleCtrlHandler(CountControlEvent, FALSE); }

int CInterruptionGuard::SignalCount() const { return g_signals.load(std::memory_order_relaxed); }

int CInterruptionGuard::InterruptCount() const {
    return g_interrupts.load(std::memory_order_relaxed);
}

// A Windows console has no job control: nothing stops the process from outside.
void CInterruptionGuard::HoldStops(bool) {}

bool CInterruptionGuard::StopWaiting() const { return false; }

}  // namespace bravik::flash
