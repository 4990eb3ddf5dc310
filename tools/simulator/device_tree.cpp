// Building the simulated device tree, and plugging its targets in and out.
#include "tools/simulator/device_tree.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <system_error>

#include "download/target_ids.h"
#include "tools/simulator/report_descriptor_builder.h"

namespace bravik::sim {
namespace {

constexpr const char* TARGET_HUB_PORT = "5";

void WriteFile(const std::filesystem::path& file, const void* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) throw std::system_error(errno, std::generic_category(), file.string());
}

std::string Uevent(const TreeEntry& e) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "DRIVER=hid-generic\n"
                  "HID_ID=0003:%08X:%08X\n"
                  "HID_NAME=%s\n"
                  "HID_PHYS=usb-0000:00:14.0-%s/input0\n"
                  "HID_UNIQ=%s\n"
                  "MODALIAS=hid:b0003g0001v%08Xp%08X\n",
                  e.VendorId, e.ProductId, e.Name.c_str(), e.Port.c_str(), e.Serial.c_str(),
                  e.VendorId, e.ProductId);
    return text;
}

std::string HidrawName(unsigned number) { return "hidraw" + std::to_string(number); }

// The major number of the `dev` attribute of an entry whose node is no device (a file, a folder):
// the highest there is, which no pseudo-terminal has.
constexpr unsigned NO_NODE_MAJOR = 4095;

// The `dev` attribute of a target: the device number of the terminal behind its node; empty
// when it has none (a replug that failed leaves the target unplugged).
std::string DevAttribute(const CSimulatedTarget& target) {
    struct stat info {};
    const std::string terminal = target.TerminalPath();
    if (terminal.empty() || ::stat(terminal.c_str(), &info) != 0) return {};
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)) + "\n";
}

// A name beside hidraw<N> in the class folder that no host takes for an entry.
std::string AsideName(unsigned number, const char* suffix) {
    std::string name = ".";  // appended, not "." + ...: GCC 12 -O3 warns wrongly on that
    name += HidrawName(number);
    name += suffix;
    return name;
}

std::string TargetName(std::size_t slot) {
    if (slot == 0) return "Simulated target";
    if (slot == 1) return "Simulated target, second";
    return "Simulated target " + std::to_string(slot + 1);
}

// The second target has none, so that every listing shows a target with and one without.
std::string TargetSerial(std::size_t slot) {
    if (slot == 1) return {};
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM-%04zu", slot + 1);
    return serial;
}

}  // namespace

CDeviceTree::CDeviceTree(std::filesystem::path root, const TreeOptions& options)
    : m_root(std::move(root)) {
    // The working targets and the slot each takes (its number and port follow from the slot); the
    // second target alone keeps its slot.
    std::vector<std::pair<std::size_t, TargetOptions>> targets;
    if (!options.Targets.empty()) {
        if (options.Targets.size() > MAX_TARGETS)
            throw std::invalid_argument("at most " + std::to_string(MAX_TARGETS) + " targets");
        for (std::size_t i = 0; i < options.Targets.size(); ++i)
            targets.emplace_back(i, options.Targets[i]);
    } else {
        if (options.WorkingTarget) targets.emplace_back(0, options.Target);
        if (options.SecondTarget) targets.emplace_back(1, options.Target);
    }
    const std::uint16_t length =
        options.Targets.empty() ? options.Target.ReportLength : options.Targets[0].ReportLength;

    std::filesystem::create_directories(m_root);
    if (std::filesystem::exists(Sysfs()) || std::filesystem::exists(Dev()))
        throw std::filesystem::filesystem_error("a device tree is already there", Sysfs(),
                                                std::make_error_code(std::errc::file_exists));
    std::filesystem::create_directories(Sysfs() / "class" / "hidraw");
    std::filesystem::create_directories(Dev());

    using Node = TreeEntry::Node;
    AddEntry({0, 0x1A2C, 0x2124, 2, "Simulated USB keyboard", Node::File, "1", {}},
             BuildKeyboardDescriptor());
    AddEntry({1, 0x093A, 0x2510, 0, "Simulated USB mouse", Node::File, "2", {}},
             BuildMouseDescriptor());
    AddEntry({2, VID_TARGET, 0x0003, 65, "Simulated gamepad, same vendor", Node::File, "3", {}},
             BuildTargetDescriptor(65, false));
    if (options.UnopenableTarget)
        AddEntry({3,
                  VID_TARGET,
                  PID_TARGET,
                  length,
                  "Simulated target, unopenable",
                  Node::Unopenable,
                  "4",
                  {}},
                 BuildTargetDescriptor(length, options.ReportIds));
    for (const TreeEntry& e : m_entries) {
        const std::filesystem::path node = Dev() / HidrawName(e.Number);
        if (e.NodeKind == Node::File)
            WriteFile(node, "", 0);  // never written: the search only opens and examines it
        else
            // A folder: open(O_RDWR) fails (EISDIR) even for root, whom modes do not stop.
            std::filesystem::create_directory(node);
    }

    for (const auto& [slot, target] : targets) {
        const std::size_t index = m_targets.size();
        const unsigned number = TargetNumber(slot);
        m_entries.push_back(
            {number, VID_TARGET, PID_TARGET, target.ReportLength, TargetName(slot), Node::Terminal,
             std::string(TARGET_HUB_PORT) + "." + std::to_string(slot + 1), TargetSerial(slot)});
        Slot s{m_entries.size() - 1,  BuildTargetDescriptor(target.ReportLength, options.ReportIds),
               target.PluggedAtStart, nullptr,
               target.DevDelay,       {}};
        // The node first (the constructor makes it), then the sysfs entry.
        s.Target = std::make_unique<CSimulatedTarget>(
            Dev() / HidrawName(number), target, [this, index](TransferReport report) {
                std::lock_guard lock(m_mutex);
                m_transfers.emplace_back(index, std::move(report));
                m_arrived.notify_all();
            });
        if (s.Plugged) WriteTargetEntry(s);
        m_targets.push_back(std::move(s));
    }
}

CDeviceTree::~CDeviceTree() {
    m_targets.clear();  // stops the readers before the queue they publish to goes
    std::error_code ignored;
    std::filesystem::remove_all(Sysfs(), ignored);
    std::filesystem::remove_all(Dev(), ignored);
}

void CDeviceTree::AddEntry(const TreeEntry& entry, const std::vector<std::uint8_t>& descriptor) {
    // The kernel gives every entry a `dev`; these nodes are no device, so it is a number of none.
    WriteSysfsEntry(entry, descriptor,
                    std::to_string(NO_NODE_MAJOR) + ":" + std::to_string(entry.Number) + "\n");
    m_entries.push_back(entry);
}

void CDeviceTree::WriteTargetEntry(Slot& s) {
    const std::string dev = DevAttribute(*s.Target);
    if (!s.DevDelay || dev.empty()) {
        WriteSysfsEntry(m_entries[s.Entry], s.Descriptor, dev);
        return;
    }
    WriteSysfsEntry(m_entries[s.Entry], s.Descriptor);
    const std::filesystem::path folder =
        Sysfs() / "class" / "hidraw" / HidrawName(m_entries[s.Entry].Number);
    const Clock::time_point due = Clock::now() + *s.DevDelay;
    s.DevWriter = std::jthread([folder, dev, due](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        if (wake.wait_until(lock, stop, due, [] { return false; }) || stop.stop_requested()) return;
        // In one rename, beside the entry; gone with it when it was unplugged meanwhile.
        try {
            WriteFile(folder / "dev.new", dev.data(), dev.size());
            std::filesystem::rename(folder / "dev.new", folder / "dev");
        } catch (const std::exception&) {
        }
    });
}

// Written beside the class folder's entries under a name that is not hidraw<N>, then renamed, so
// that a host listing the folder meanwhile sees the entry whole or not at all.
void CDeviceTree::WriteSysfsEntry(const TreeEntry& entry,
                                  const std::vector<std::uint8_t>& descriptor,
                                  const std::string& dev) {
    const std::filesystem::path classFolder = Sysfs() / "class" / "hidraw";
    const std::filesystem::path staging = classFolder / AsideName(entry.Number, ".new");
    std::filesystem::remove_all(staging);
    std::filesystem::create_directories(staging / "device");
    const std::string uevent = Uevent(entry);
    WriteFile(staging / "device" / "uevent", uevent.data(), uevent.size());
    WriteFile(staging / "device" / "report_descriptor", descriptor.data(), descriptor.size());
    if (!dev.empty()) WriteFile(staging / "dev", dev.data(), dev.size());
    std::filesystem::rename(staging, classFolder / HidrawName(entry.Number));
}

void CDeviceTree::RemoveSysfsEntry(const TreeEntry& entry) {
    const std::filesystem::path classFolder = Sysfs() / "class" / "hidraw";
    const std::filesystem::path gone = classFolder / AsideName(entry.Number, ".gone");
    std::filesystem::remove_all(gone);
    std::filesystem::rename(classFolder / HidrawName(entry.Number), gone);
    std::filesystem::remove_all(gone);
}

std::optional<std::size_t> CDeviceTree::FindTarget(std::string_view name) const {
    const bool byNumber = name.starts_with("hidraw");
    if (byNumber) name.remove_prefix(6);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (name.empty() || error != std::errc{} || end != name.data() + name.size())
        return std::nullopt;
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        if (byNumber ? TargetEntry(i).Number == value : i == value) return i;
    return std::nullopt;
}

bool CDeviceTree::Plug(std::size_t i) {
    Slot& s = m_targets.at(i);
    if (s.Plugged && !s.Target->TerminalPath().empty()) return false;
    s.Target->Replug();
    const std::string dev = DevAttribute(*s.Target);
    if (!s.Plugged) {
        WriteTargetEntry(s);
        s.Plugged = true;
    } else if (!dev.empty()) {
        // The entry stayed through the hang-up; only the number of the new terminal changes.
        const std::filesystem::path folder =
            Sysfs() / "class" / "hidraw" / HidrawName(m_entries[s.Entry].Number);
        WriteFile(folder / "dev.new", dev.data(), dev.size());
        std::filesystem::rename(folder / "dev.new", folder / "dev");
    }
    return true;
}

bool CDeviceTree::Unplug(std::size_t i) {
    Slot& s = m_targets.at(i);
    if (!s.Plugged) return false;
    if (s.DevWriter.joinable()) {
        s.DevWriter.request_stop();
        s.DevWriter.join();
    }
    RemoveSysfsEntry(m_entries[s.Entry]);
    s.Plugged = false;
    s.Target->Unplug();
    return true;
}

bool CDeviceTree::InTransfer() const {
    for (const Slot& s : m_targets)
        if (s.Target->InTransfer()) return true;
    return false;
}

std::optional<std::pair<std::size_t, TransferReport>> CDeviceTree::WaitForTransfer(
    Clock::duration timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [&] { return !m_transfers.empty(); }))
        return std::nullopt;
    auto next = std::move(m_transfers.front());
    m_transfers.pop_front();
    return next;
}

}  // namespace bravik::sim
