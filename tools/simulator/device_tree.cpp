// Building the simulated device tree.
#include "tools/simulator/device_tree.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "download/downloader.h"
#include "tools/simulator/report_descriptor_builder.h"

namespace bravik::sim {
namespace {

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
                  "HID_PHYS=usb-bravik-sim-1.%u/input0\n"
                  "HID_UNIQ=\n"
                  "MODALIAS=hid:b0003g0001v%08Xp%08X\n",
                  e.VendorId, e.ProductId, e.Name.c_str(), e.Number, e.VendorId, e.ProductId);
    return text;
}

}  // namespace

CDeviceTree::CDeviceTree(std::filesystem::path root, const TreeOptions& options)
    : m_root(std::move(root)) {
    std::filesystem::create_directories(m_root);
    if (std::filesystem::exists(Sysfs()) || std::filesystem::exists(Dev()))
        throw std::filesystem::filesystem_error("a device tree is already there", Sysfs(),
                                                std::make_error_code(std::errc::file_exists));
    std::filesystem::create_directories(Sysfs() / "class" / "hidraw");
    std::filesystem::create_directories(Dev());

    using Node = TreeEntry::Node;
    const std::uint16_t length = options.Target.ReportLength;
    AddEntry({0, 0x1A2C, 0x2124, 2, "Simulated USB keyboard", Node::File},
             BuildKeyboardDescriptor());
    AddEntry({1, 0x093A, 0x2510, 0, "Simulated USB mouse", Node::File}, BuildMouseDescriptor());
    AddEntry({2, VID_TARGET, 0x0003, 65, "Simulated gamepad, same vendor", Node::File},
             BuildTargetDescriptor(65, false));
    const auto target = BuildTargetDescriptor(length, options.ReportIds);
    if (options.UnopenableTarget)
        AddEntry(
            {3, VID_TARGET, PID_TARGET, length, "Simulated target, unopenable", Node::Unopenable},
            target);
    if (options.WorkingTarget)
        AddEntry({7, VID_TARGET, PID_TARGET, length, "Simulated target", Node::Terminal}, target);
    if (options.SecondTarget)
        AddEntry({12, VID_TARGET, PID_TARGET, length, "Simulated target, second", Node::Terminal},
                 target);

    for (const TreeEntry& e : m_entries) {
        const std::filesystem::path node = Dev() / ("hidraw" + std::to_string(e.Number));
        switch (e.NodeKind) {
            case Node::File:
                // Never written: the search only opens and examines it.
                WriteFile(node, "", 0);
                break;
            case Node::Unopenable:
                // A folder: open(O_RDWR) fails (EISDIR) even for root, whom modes do not stop.
                std::filesystem::create_directory(node);
                break;
            case Node::Terminal: {
                const std::size_t index = m_targets.size();
                m_targets.push_back(std::make_unique<CSimulatedTarget>(
                    node, options.Target, [this, index](TransferReport report) {
                        std::lock_guard lock(m_mutex);
                        m_transfers.emplace_back(index, std::move(report));
                        m_arrived.notify_all();
                    }));
                break;
            }
        }
    }
}

CDeviceTree::~CDeviceTree() {
    m_targets.clear();  // stops the readers before the queue they publish to goes
    std::error_code ignored;
    std::filesystem::remove_all(Sysfs(), ignored);
    std::filesystem::remove_all(Dev(), ignored);
}

void CDeviceTree::AddEntry(const TreeEntry& entry, const std::vector<std::uint8_t>& descriptor) {
    const std::filesystem::path device =
        Sysfs() / "class" / "hidraw" / ("hidraw" + std::to_string(entry.Number)) / "device";
    std::filesystem::create_directories(device);
    const std::string uevent = Uevent(entry);
    WriteFile(device / "uevent", uevent.data(), uevent.size());
    WriteFile(device / "report_descriptor", descriptor.data(), descriptor.size());
    m_entries.push_back(entry);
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
