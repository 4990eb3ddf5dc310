// A simulated target: pseudo-terminal setup, the reader thread and hang-up.
#include "tools/simulator/simulated_target.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace bravik::sim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Timestamps are taken when this thread reads; on a busy machine an ordinary thread can wait for
// a CPU for tens of milliseconds after the data is there. A real-time priority (where the system
// allows it, e.g. as root) lets it read at once; it only ever blocks in poll, so it cannot hog a
// CPU. Without the right, the thread stays ordinary and the checker's margin has to absorb it.
void RaiseReaderPriority() {
    sched_param param{};
    param.sched_priority = 1;
    (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

CSimulatedTarget::CSimulatedTarget(std::filesystem::path node, const TargetOptions& options,
                                   Sink sink)
    : m_node(std::move(node)),
      m_options(options),
      m_sink(std::move(sink)),
      m_checker(options.ReportLength, options.Tolerance, options.HangUpAt) {
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0) Fail("eventfd");
    try {
        Open();
    } catch (...) {
        ::close(m_wake);
        throw;
    }
    m_reader = std::thread([this] { Run(); });
    // A host may write as soon as the node exists; wait until the reader is there to timestamp it.
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_bReading; });
}

CSimulatedTarget::~CSimulatedTarget() {
    Send(Command::Stop);
    m_reader.join();
    Close();
    ::close(m_wake);
}

void CSimulatedTarget::Open() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) Fail("posix_openpt");
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        const int error = errno;
        ::close(m_master);
        m_master = -1;
        throw std::system_error(error, std::generic_category(), "pseudo-terminal");
    }
    m_terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    // Raw before any host writes: no line discipline, no CR/LF translation, no echo, so that
    // the reports arrive byte for byte.
    if (m_terminal < 0 || ::tcgetattr(m_terminal, &raw) != 0 ||
        (::cfmakeraw(&raw), ::tcsetattr(m_terminal, TCSANOW, &raw)) != 0) {
        const int error = errno;
        Close();
        throw std::system_error(error, std::generic_category(), name);
    }
    {
        std::lock_guard lock(m_mutex);
        m_terminalPath = name;
    }

    // Point the node at the terminal in one step (a link beside it, renamed over it).
    std::filesystem::path staging = m_node;
    staging += ".new";
    std::filesystem::remove(staging);
    std::filesystem::create_symlink(m_terminalPath, staging);
    std::filesystem::rename(staging, m_node);
}

void CSimulatedTarget::Close() {
    if (m_master >= 0) ::close(m_master);
    if (m_terminal >= 0) ::close(m_terminal);
    m_master = m_terminal = -1;
    std::lock_guard lock(m_mutex);
    m_terminalPath.clear();
}

std::string CSimulatedTarget::TerminalPath() const {
    std::lock_guard lock(m_mutex);
    return m_terminalPath;
}

void CSimulatedTarget::HangUp() { Send(Command::HangUp); }
void CSimulatedTarget::Replug() { Send(Command::Replug); }

// Hands a command to the reader thread and waits until it has been carried out.
void CSimulatedTarget::Send(Command command) {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_command == Command::None; });
    m_command = command;
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    if (command != Command::Stop) m_done.wait(lock, [&] { return m_command == Command::None; });
}

void CSimulatedTarget::Publish() {
    for (TransferReport& report : m_checker.TakeFinished()) m_sink(std::move(report));
}

void CSimulatedTarget::Run() {
    std::uint8_t buffer[4096];
    RaiseReaderPriority();
    {
        std::lock_guard lock(m_mutex);
        m_bReading = true;
        m_done.notify_all();
    }
    for (;;) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        const auto stall =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_options.StallTimeout);
        const int ready = ::poll(fds, m_master >= 0 ? 2 : 1,
                                 m_checker.InTransfer() ? static_cast<int>(stall.count()) : -1);
        const Clock::time_point now = Clock::now();
        if (ready < 0) continue;  // EINTR
        if (ready == 0) {
            m_checker.EndTransfer("stalled: no report for " + std::to_string(stall.count()) +
                                  " ms");
            Publish();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0 && !m_checker.Feed({buffer, static_cast<std::size_t>(got)}, now)) Close();
            Publish();
        } else if (m_master >= 0 && (fds[1].revents & (POLLHUP | POLLERR))) {
            // Not expected while this object holds the terminal side open; should the terminal
            // go away all the same, play an unplugged device rather than spin on the event.
            Close();
            m_checker.EndTransfer("terminal closed");
            Publish();
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(m_wake, &count, sizeof count);
            std::unique_lock lock(m_mutex);
            const Command command = m_command;
            lock.unlock();
            if (command == Command::Stop) return;
            if (command == Command::HangUp) {
                Close();
                m_checker.EndTransfer("hung up");
                Publish();
            } else if (command == Command::Replug && m_master < 0) {
                try {
                    Open();
                } catch (const std::exception&) {
                    Close();  // stays unplugged; the node keeps dangling
                }
            }
            lock.lock();
            m_command = Command::None;
            m_done.notify_all();
        }
    }
}

}  // namespace bravik::sim
