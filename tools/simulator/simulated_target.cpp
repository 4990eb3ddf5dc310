// A simulated target: pseudo-terminal setup, the reader thread and hang-up.
#include "tools/simulator/simulated_target.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

namespace bravik::sim {
namespace {

// The mode udev gives a hidraw node that a rule opens to a group.
constexpr mode_t NODE_MODE = 0660;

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
        if (m_options.PluggedAtStart) Open();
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
    if (m_options.LatePermissions) {
        // Nobody but root may open it until the permissions come; the link below only appears
        // after this, so no host sees the node with the terminal's own mode.
        if (::chmod(name, 0) != 0) {
            const int error = errno;
            Close();
            throw std::system_error(error, std::generic_category(), name);
        }
        m_permissionsDue = Clock::now() + *m_options.LatePermissions;
    }

    if (m_options.NodeDelay) {
        // Not there until it is due, not even the link to an earlier terminal.
        std::error_code ignored;
        std::filesystem::remove(m_node, ignored);
        m_nodeDue = Clock::now() + *m_options.NodeDelay;
        return;
    }
    MakeNode();
}

void CSimulatedTarget::MakeNode() {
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
    m_permissionsDue.reset();
    m_nodeDue.reset();
    std::lock_guard lock(m_mutex);
    m_terminalPath.clear();
}

std::string CSimulatedTarget::TerminalPath() const {
    std::lock_guard lock(m_mutex);
    return m_terminalPath;
}

void CSimulatedTarget::HangUp() { Send(Command::HangUp); }
void CSimulatedTarget::Replug() { Send(Command::Replug); }
void CSimulatedTarget::Unplug() { Send(Command::Unplug); }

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
    // Before the sink, so that whoever takes a finished transfer sees this target's state after it.
    m_bInTransfer = m_checker.InTransfer();
    for (TransferReport& report : m_checker.TakeFinished()) m_sink(std::move(report));
}

std::size_t CSimulatedTarget::ReadLimit() const {
    if (!m_options.StallAt) return std::numeric_limits<std::size_t>::max();
    const std::size_t stallPoint = std::size_t{m_options.ReportLength} * (1 + *m_options.StallAt);
    return stallPoint - std::min(stallPoint, m_checker.TransferBytes());
}

std::string CSimulatedTarget::StallReason(const char* how) const {
    if (!m_checker.InTransfer() || ReadLimit() != 0) return how;
    return "stopped reading before data report " + std::to_string(*m_options.StallAt) + ", then " +
           how;
}

void CSimulatedTarget::Carry(Command command) {
    switch (command) {
        case Command::HangUp:
        case Command::Unplug: {
            const std::string reason =
                StallReason(command == Command::HangUp ? "hung up" : "unplugged");
            if (command == Command::Unplug) {
                std::error_code ignored;  // already gone is fine: the goal is its absence
                std::filesystem::remove(m_node, ignored);
            }
            Close();
            m_checker.EndWithDeviceGone(reason);
            Publish();
            break;
        }
        case Command::Replug:
            if (m_master >= 0) break;
            try {
                Open();
            } catch (const std::exception&) {
                Close();  // stays unplugged; the node keeps dangling
            }
            break;
        case Command::None:
        case Command::Stop:
            break;
    }
}

void CSimulatedTarget::Run() {
    std::uint8_t buffer[4096];
    RaiseReaderPriority();
    {
        std::lock_guard lock(m_mutex);
        m_bReading = true;
        m_done.notify_all();
    }
    Clock::time_point lastRead = Clock::now();
    for (;;) {
        // Past the stall point the terminal is not polled at all, so that a stalled target
        // sleeps in poll until a command comes, however full the terminal is.
        const bool stalled = m_master >= 0 && ReadLimit() == 0;
        const bool reading = m_master >= 0 && !stalled;
        std::optional<Clock::time_point> deadline = m_permissionsDue;
        if (m_nodeDue) deadline = std::min(deadline.value_or(Clock::time_point::max()), *m_nodeDue);
        const bool watchSilence = reading && m_checker.InTransfer();
        if (watchSilence)
            deadline = std::min(deadline.value_or(Clock::time_point::max()),
                                lastRead + m_options.StallTimeout);
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int ready = ::poll(fds, reading ? 2 : 1, timeout);
        const Clock::time_point now = Clock::now();
        if (ready < 0) continue;  // EINTR
        if (m_permissionsDue && now >= *m_permissionsDue) {
            m_permissionsDue.reset();
            // Only the terminal this deadline was set for: Close() drops the deadline.
            (void)::chmod(TerminalPath().c_str(), NODE_MODE);  // a failure leaves it unopenable
        }
        if (m_nodeDue && now >= *m_nodeDue) {
            m_nodeDue.reset();
            try {
                MakeNode();
            } catch (const std::exception&) {
                Close();  // no node: the device never arrives
            }
        }
        if (watchSilence && !(fds[1].revents & POLLIN) &&
            now >= lastRead + m_options.StallTimeout) {
            const auto stall =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_options.StallTimeout);
            m_checker.EndTransfer("stalled: no report for " + std::to_string(stall.count()) +
                                  " ms");
            Publish();
        }
        if (ready == 0) continue;
        if (reading && (fds[1].revents & POLLIN)) {
            const std::size_t want = std::min(sizeof buffer, ReadLimit());
            const ssize_t got = ::read(m_master, buffer, want);
            lastRead = now;
            if (got > 0 && !m_checker.Feed({buffer, static_cast<std::size_t>(got)}, now)) Close();
            Publish();
        } else if (reading && (fds[1].revents & (POLLHUP | POLLERR))) {
            // Not expected while this object holds the terminal side open; should the terminal
            // go away all the same, play an unplugged device rather than spin on the event.
            Close();
            m_checker.EndWithDeviceGone("terminal closed");
            Publish();
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(m_wake, &count, sizeof count);
            std::unique_lock lock(m_mutex);
            const Command command = m_command;
            lock.unlock();
            if (command == Command::Stop) return;
            Carry(command);
            lock.lock();
            m_command = Command::None;
            m_done.notify_all();
        }
    }
}

}  // namespace bravik::sim
