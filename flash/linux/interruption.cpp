// The interruption guard on POSIX: handlers that only count, restored afterwards, and the stop
// signals held off by blocking them.
#include "flash/interruption.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iterator>

namespace bravik::flash {
namespace {

constexpr int HELD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int HELD_COUNT = static_cast<int>(std::size(HELD_SIGNALS));
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Lock-free atomics are async-signal-safe; nothing else is touched in the handler.
std::atomic<int> g_signals{0};
std::atomic<int> g_interrupts{0};
struct sigaction g_previous[HELD_COUNT];
bool g_installed[HELD_COUNT];

extern "C" void CountSignal(int signal) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
    if (signal == SIGINT) g_interrupts.fetch_add(1, std::memory_order_relaxed);
}

bool IsIgnored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : STOP_SIGNALS) sigaddset(&set, signal);
    return set;
}

}  // namespace

CInterruptionGuard::CInterruptionGuard() {
    g_signals.store(0);
    g_interrupts.store(0);
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on rather than fail with EINTR
    for (int i = 0; i < HELD_COUNT; ++i) {
        // Ignored by whoever started the program (nohup ignores SIGHUP, a shell's background
        // job SIGINT): the operator asked for the program to outlive these; it does.
        g_installed[i] = !IsIgnored(HELD_SIGNALS[i]);
        if (g_installed[i]) ::sigaction(HELD_SIGNALS[i], &action, &g_previous[i]);
    }
}

CInterruptionGuard::~CInterruptionGuard() {
    HoldStops(false);
    for (int i = 0; i < HELD_COUNT; ++i)
        if (g_installed[i]) ::sigaction(HELD_SIGNALS[i], &g_previous[i], nullptr);
}

int CInterruptionGuard::SignalCount() const { return g_signals.load(std::memory_order_relaxed); }

int CInterruptionGuard::InterruptCount() const {
    return g_interrupts.load(std::memory_order_relaxed);
}

void CInterruptionGuard::HoldStops(bool held) {
    // Blocked rather than caught: a blocked stop signal stays pending and the kernel applies its
    // default action (stop) as soon as it is unblocked, with nothing to re-raise. And a caught
    // SIGTTOU would make every write to the terminal from the background restart forever, while
    // a blocked one lets it through.
    const sigset_t stops = StopSignals();
    ::pthread_sigmask(held ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

bool CInterruptionGuard::StopWaiting() const {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (int signal : STOP_SIGNALS)
        // A blocked signal is kept pending even when ignored; an ignored one will never stop.
        if (sigismember(&pending, signal) == 1 && !IsIgnored(signal)) return true;
    return false;
}

}  // namespace bravik::flash
