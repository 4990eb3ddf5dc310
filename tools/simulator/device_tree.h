// A simulated machine's HID interfaces in a folder, as the Linux backend reads them through
// BRAVIK_SYSFS=<root>/sys and BRAVIK_DEV=<root>/dev:
//
//   <root>/sys/class/hidraw/hidraw<N>/device/uevent             DRIVER, HID_ID, HID_NAME,
//                                                               HID_PHYS, HID_UNIQ, MODALIAS
//   <root>/sys/class/hidraw/hidraw<N>/device/report_descriptor  the binary report descriptor
//   <root>/sys/class/hidraw/hidraw<N>/dev                        its node's device number
//                                                               ("<major>:<minor>"), which a
//                                                               host matches a node by: a
//                                                               target's pseudo-terminal's, a
//                                                               number of no node for the others
//   <root>/dev/hidraw<N>                                        a file, a folder (cannot be
//                                                               opened) or, for a target, a
//                                                               symbolic link to a pty
//
// HID_PHYS names the USB port as the kernel does, "usb-0000:00:14.0-<port>/input0", distinct
// per interface and kept across unplug and plug: the keyboard, mouse and other device of the
// vendor are on ports 1, 2 and 3, the unopenable target on 4, and the working targets on a hub
// at port 5: target i on "5.<i+1>" (hidraw7 on 5.1, hidraw12 on 5.2, hidraw17 on 5.3...).
// HID_UNIQ holds working target i's serial number, "SIM-<i+1>" in four digits ("SIM-0001"),
// except for the second target (i = 1), which has none, as many devices have none; the other
// devices have none either.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/simulator/simulated_target.h"

namespace bravik::sim {

struct TreeOptions {
    TargetOptions Target;           // report length, tolerance, hang-up, stall timeout
    bool ReportIds = false;         // the target's descriptor numbers its reports
    bool WorkingTarget = true;      // the target itself (off: only the other devices)
    bool SecondTarget = false;      // another target after the first, also a pseudo-terminal
    bool UnopenableTarget = false;  // a target before the first whose node cannot be opened
    // The working targets one by one, each with its own options (report length, stall, plugged
    // at start...): target i is hidraw<7 + 5 i>. When not empty it replaces WorkingTarget,
    // SecondTarget and Target (the unopenable target takes Targets[0]'s report length).
    std::vector<TargetOptions> Targets;
};

// The most working targets a tree holds.
inline constexpr std::size_t MAX_TARGETS = 32;
// The hidraw number of working target i when TreeOptions::Targets names them: 7, 12, 17...
constexpr unsigned TargetNumber(std::size_t i) { return 7 + 5 * static_cast<unsigned>(i); }

// What the tree holds at one hidraw number.
struct TreeEntry {
    unsigned Number;
    std::uint16_t VendorId, ProductId;
    std::uint16_t OutputReportByteLength;  // as a host computes it from the descriptor
    std::string Name;
    enum class Node { Terminal, File, Unopenable } NodeKind;
    std::string Port;    // as in HID_PHYS
    std::string Serial;  // as in HID_UNIQ: the USB serial number; empty for none
};

class CDeviceTree {
public:
    // Builds the tree under `root` (created when missing; its sys/ and dev/ must not exist yet).
    // The entries, in ascending number: a keyboard, a mouse, a device of the same vendor with
    // another product, the unopenable target (option), the working targets. Numbers are not
    // contiguous and reach two digits, so that a host must order them numerically. A target
    // not plugged at start has neither its sysfs entry nor its node until Plug(). Throws
    // std::system_error, std::filesystem::filesystem_error or std::invalid_argument (more than
    // MAX_TARGETS targets) on failure.
    CDeviceTree(std::filesystem::path root, const TreeOptions& options);
    // Stops the targets and removes <root>/sys and <root>/dev.
    ~CDeviceTree();
    CDeviceTree(const CDeviceTree&) = delete;
    CDeviceTree& operator=(const CDeviceTree&) = delete;

    std::filesystem::path Sysfs() const { return m_root / "sys"; }
    std::filesystem::path Dev() const { return m_root / "dev"; }
    // Every entry the tree can hold, plugged in or not.
    const std::vector<TreeEntry>& Entries() const { return m_entries; }
    // The working targets in enumeration order: 0 is the one a search with index 0 finds.
    CSimulatedTarget& Target(std::size_t i) { return *m_targets.at(i).Target; }
    const TreeEntry& TargetEntry(std::size_t i) const {
        return m_entries.at(m_targets.at(i).Entry);
    }
    std::size_t TargetCount() const { return m_targets.size(); }
    // The target named by "<i>" (its index) or "hidraw<N>"; nullopt when there is none.
    std::optional<std::size_t> FindTarget(std::string_view name) const;

    // Plugs target i in: first a new pseudo-terminal behind its node, then its sysfs entry (in
    // one rename) with the terminal's device number, so that a host that sees the entry can open
    // the node (unless the target's NodeDelay holds the node back: it then appears that long
    // after; or its DevDelay holds the `dev` attribute back, as the kernel adds it after the
    // entry). Also revives a target whose terminal hung up, with the new terminal's number.
    // Returns false when it was plugged in with a live terminal already.
    bool Plug(std::size_t i);
    // Unplugs target i: first its sysfs entry (in one rename), then its node, then its terminal
    // hangs up, so that every write through a handle opened before fails; a transfer in progress
    // ends as "unplugged". Returns false when it was not plugged in.
    bool Unplug(std::size_t i);
    // Whether target i's sysfs entry is there.
    bool Plugged(std::size_t i) const { return m_targets.at(i).Plugged; }
    // Whether any target is in the middle of a transfer.
    bool InTransfer() const;
    // Plug, Unplug and the constructor are for one thread at a time; Target(i).HangUp() and
    // WaitForTransfer may be called from any.

    // The next transfer that ended on any target: its target index and report; nothing when
    // none ends within `timeout`.
    std::optional<std::pair<std::size_t, TransferReport>> WaitForTransfer(Clock::duration timeout);

private:
    struct Slot {
        std::size_t Entry;  // in m_entries
        std::vector<std::uint8_t> Descriptor;
        bool Plugged = false;
        std::unique_ptr<CSimulatedTarget> Target;
        std::optional<Clock::duration> DevDelay;
        std::jthread DevWriter;  // writes a delayed `dev` attribute; stopped by an unplug
    };
    // Writes slot `s`'s entry, its `dev` attribute at once or after its DevDelay.
    void WriteTargetEntry(Slot& s);
    void AddEntry(const TreeEntry& entry, const std::vector<std::uint8_t>& descriptor);
    // `dev`: the `dev` attribute's content; none for the entries whose node is no device.
    void WriteSysfsEntry(const TreeEntry& entry, const std::vector<std::uint8_t>& descriptor,
                         const std::string& dev = {});
    void RemoveSysfsEntry(const TreeEntry& entry);

    std::filesystem::path m_root;
    std::vector<TreeEntry> m_entries;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::pair<std::size_t, TransferReport>> m_transfers;
    // Last, so that the readers stop before the queue they publish to goes.
    std::vector<Slot> m_targets;
};

}  // namespace bravik::sim
