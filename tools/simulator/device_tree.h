// A simulated machine's HID interfaces in a folder: <root>/sys/class/hidraw/hidraw<N>/device/
// {uevent,report_descriptor} and <root>/dev/hidraw<N>, as the Linux backend reads them through
// BRAVIK_SYSFS=<root>/sys and BRAVIK_DEV=<root>/dev.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simulator/simulated_target.h"

namespace bravik::sim {

struct TreeOptions {
    TargetOptions Target;           // report length, tolerance, hang-up, stall timeout
    bool ReportIds = false;         // the target's descriptor numbers its reports
    bool WorkingTarget = true;      // the target itself (off: only the other devices)
    bool SecondTarget = false;      // another target after the first, also a pseudo-terminal
    bool UnopenableTarget = false;  // a target before the first whose node cannot be opened
};

// What the tree holds at one hidraw number.
struct TreeEntry {
    unsigned Number;
    std::uint16_t VendorId, ProductId;
    std::uint16_t OutputReportByteLength;  // as a host computes it from the descriptor
    std::string Name;
    enum class Node { Terminal, File, Unopenable } NodeKind;
};

class CDeviceTree {
public:
    // Builds the tree under `root` (created when missing; its sys/ and dev/ must not exist yet).
    // The entries, in ascending number: a keyboard, a mouse, a device of the same vendor with
    // another product, the unopenable target (option), the target, the second target (option).
    // Numbers are not contiguous and reach two digits, so that a host must order them
    // numerically. Throws std::system_error or std::filesystem::filesystem_error on failure.
    CDeviceTree(std::filesystem::path root, const TreeOptions& options);
    // Stops the targets and removes <root>/sys and <root>/dev.
    ~CDeviceTree();
    CDeviceTree(const CDeviceTree&) = delete;
    CDeviceTree& operator=(const CDeviceTree&) = delete;

    std::filesystem::path Sysfs() const { return m_root / "sys"; }
    std::filesystem::path Dev() const { return m_root / "dev"; }
    const std::vector<TreeEntry>& Entries() const { return m_entries; }
    // The working targets in enumeration order: 0 is the one a search with index 0 finds.
    CSimulatedTarget& Target(std::size_t i) { return *m_targets.at(i); }
    std::size_t TargetCount() const { return m_targets.size(); }

    // The next transfer that ended on any target: its target index and report; nothing when
    // none ends within `timeout`.
    std::optional<std::pair<std::size_t, TransferReport>> WaitForTransfer(Clock::duration timeout);

private:
    void AddEntry(const TreeEntry& entry, const std::vector<std::uint8_t>& descriptor);

    std::filesystem::path m_root;
    std::vector<TreeEntry> m_entries;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::pair<std::size_t, TransferReport>> m_transfers;
    // Last, so that the readers stop before the queue they publish to goes.
    std::vector<std::unique_ptr<CSimulatedTarget>> m_targets;
};

}  // namespace bravik::sim
