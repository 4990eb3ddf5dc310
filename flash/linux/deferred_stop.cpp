// Deferred stops on POSIX: SIGTSTP caught and noted, raised again with its default action once
// no device is written.
#include "flash/deferred_stop.h"

#include <signal.h>

#include <atomic>

#include "flash/writes_in_progress.h"

namespace bravik::flash {
namespace {

// Caught rather than blocked (as bravik-cli's HoldStops does): blocking is per thread, and a
// signal sent to the process goes to any thread that does not block it. A window's toolkit
// starts threads of its own, at times of its own choosing, that no hold would reach; and a block
// set in main for all of them could only be lifted per thread, racing with a write that begins.
// Caught, the signal does nothing wherever it lands, and the window's thread decides.
std::atomic<bool> g_stopNoted{false};
bool g_caught = false;
struct sigaction g_previousStop;
constexpr int TERMINAL_SIGNALS[] = {SIGTTIN, SIGTTOU};
bool g_terminalIgnored[2];
struct sigaction g_previousTerminal[2];

extern "C" void NoteStop(int) { g_stopNoted.store(true, std::memory_order_relaxed); }

bool IsIgnored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Catch() {
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on rather than fail with EINTR
    ::sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace

CDeferredStop::CDeferredStop() {
    g_stopNoted.store(false);
    // Ignored by whoever started the program: it stays so.
    g_caught = !IsIgnored(SIGTSTP);
    if (g_caught) {
        ::sigaction(SIGTSTP, nullptr, &g_previousStop);
        Catch();
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < 2; ++i) {
        g_terminalIgnored[i] = !IsIgnored(TERMINAL_SIGNALS[i]);
        if (g_terminalIgnored[i]) ::sigaction(TERMINAL_SIGNALS[i], &ignore, &g_previousTerminal[i]);
    }
}

CDeferredStop::~CDeferredStop() {
    if (g_caught) ::sigaction(SIGTSTP, &g_previousStop, nullptr);
    for (int i = 0; i < 2; ++i)
        if (g_terminalIgnored[i]) ::sigaction(TERMINAL_SIGNALS[i], &g_previousTerminal[i], nullptr);
}

bool CDeferredStop::Waiting() const { return g_stopNoted.load(std::memory_order_relaxed); }

void CDeferredStop::Poll() {
    if (!g_caught || !Waiting()) return;
    RunWithoutWrites([] {
        g_stopNoted.store(false, std::memory_order_relaxed);
        // The default action, on this thread: the whole process stops inside raise() and goes
        // on from it when continued; no write can begin meanwhile (RunWithoutWrites).
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTSTP, &stop, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGTSTP);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(SIGTSTP);
        Catch();
    });
}

}  // namespace bravik::flash
