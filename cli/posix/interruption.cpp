// The interruption guard on POSIX: handlers that only count, restored afterwards.
#include "cli/interruption.h"

#include <signal.h>

#include <atomic>

namespace bravik::cli {
namespace {

constexpr int HELD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free atomics are async-signal-safe; nothing else is touched in the handler.
std::atomic<int> g_signals{0};
std::atomic<int> g_interrupts{0};
struct sigaction g_previous[3];

extern "C" void CountSignal(int signal) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
    if (signal == SIGINT) g_interrupts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CInterruptionGuard::CInterruptionGuard() {
    g_signals.store(0);
    g_interrupts.store(0);
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on rather than fail with EINTR
    for (int i = 0; i < 3; ++i) sigaction(HELD_SIGNALS[i], &action, &g_previous[i]);
}

CInterruptionGuard::~CInterruptionGuard() {
    for (int i = 0; i < 3; ++i) sigaction(HELD_SIGNALS[i], &g_previous[i], nullptr);
}

int CInterruptionGuard::SignalCount() const { return g_signals.load(std::memory_order_relaxed); }

int CInterruptionGuard::InterruptCount() const {
    return g_interrupts.load(std::memory_order_relaxed);
}

}  // namespace bravik::cli
