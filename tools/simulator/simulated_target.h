// One simulated target device: a pseudo-terminal in raw mode standing in for its hidraw node.
// The host writes reports to the terminal side through the node; a reader thread takes them
// from the other side and checks them as the device would.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/simulator/report_checker.h"

namespace bravik::sim {

struct TargetOptions {
    std::uint16_t ReportLength = 65;
    Clock::duration Tolerance = std::chrono::milliseconds(50);  // see CReportChecker
    std::optional<std::uint32_t> HangUpAt;  // data report at which the device goes away
    Clock::duration StallTimeout = std::chrono::seconds(2);  // silence that ends a transfer
    // Stops reading before data report K of each transfer (the command and data reports 0..K-1
    // are read): the host's writes fill the terminal's buffer (about 64 KiB) and then block.
    // The transfer ends only when the target is unplugged or hung up.
    std::optional<std::uint32_t> StallAt;
    // After each plug the node's terminal has mode 000 for this long, then 0660, as when udev
    // applies permissions just after the node appears. Root opens it all the same.
    std::optional<Clock::duration> LatePermissions;
    // After each plug the node appears only this long after the terminal (and so after the
    // sysfs entry, which the tree writes once the terminal is there), as on a real system, where
    // the kernel's sysfs entry comes before udev's node.
    std::optional<Clock::duration> NodeDelay;
    // After each plug the sysfs entry's `dev` attribute appears only this long after the entry,
    // as the kernel adds a device: a host listing in between sees an entry without it.
    std::optional<Clock::duration> DevDelay;
    bool PluggedAtStart = true;  // off: no terminal and no node until Replug()
};

class CSimulatedTarget {
public:
    using Sink = std::function<void(TransferReport)>;

    // Creates the pseudo-terminal, sets its terminal side raw and points `node` (a symbolic link,
    // replaced if present) at it (unless options.PluggedAtStart is off); every finished transfer
    // goes to `sink`, on the reader thread. Throws std::system_error when the pseudo-terminal
    // cannot be made.
    CSimulatedTarget(std::filesystem::path node, const TargetOptions& options, Sink sink);
    ~CSimulatedTarget();
    CSimulatedTarget(const CSimulatedTarget&) = delete;
    CSimulatedTarget& operator=(const CSimulatedTarget&) = delete;

    // Plays an unplugged device: closes the device side, so that every later write through a
    // handle opened before fails with EIO, and the node dangles. A transfer in progress ends.
    void HangUp();
    // Plugs the device in again: a new pseudo-terminal behind the same node (none when the
    // terminal is still there).
    void Replug();
    // Plays a device taken away: removes the node, then hangs up as HangUp() does. A transfer in
    // progress ends as "unplugged".
    void Unplug();
    // The terminal the node points at now, or will once it appears (empty while hung up or
    // unplugged).
    std::string TerminalPath() const;
    // True between the first byte of a transfer and its end (any thread).
    bool InTransfer() const { return m_bInTransfer; }
    const std::filesystem::path& Node() const { return m_node; }

private:
    enum class Command { None, HangUp, Replug, Unplug, Stop };
    void Run();
    void Carry(Command command);  // reader thread only
    void Send(Command command);
    void Open();      // reader thread or constructor only
    void MakeNode();  // points the node at the terminal; reader thread or constructor only
    void Close();     // reader thread or destructor only
    void Publish();
    // Bytes the reader may take before the stall point (SIZE_MAX without one).
    std::size_t ReadLimit() const;
    std::string StallReason(const char* how) const;

    std::filesystem::path m_node;
    TargetOptions m_options;
    Sink m_sink;
    CReportChecker m_checker;
    int m_master = -1;
    int m_terminal = -1;  // kept open so that the raw settings stay and hosts come and go freely
    int m_wake = -1;      // eventfd: a command is waiting
    std::string m_terminalPath;
    std::optional<Clock::time_point> m_permissionsDue;  // when the node's terminal gets 0660
    std::optional<Clock::time_point> m_nodeDue;         // when the node appears
    std::atomic<bool> m_bInTransfer = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    Command m_command = Command::None;
    bool m_bReading = false;  // the reader thread has started
    std::thread m_reader;
};

}  // namespace bravik::sim
