// The hidraw interfaces of this machine, read from sysfs: enumeration order, identity, output
// report length, and a listing for operators (`bravik-cli list`).
//
// Layout read (the kernel's, and the one the device simulator builds in a folder):
//   <sysfs>/class/hidraw/hidraw<N>/device/uevent             HID_ID=<bus>:<vendor>:<product>
//   <sysfs>/class/hidraw/hidraw<N>/device/report_descriptor  the binary report descriptor
//   <dev>/hidraw<N>                                          the node that is opened and written
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/linux/uevent.h"

namespace bravik {

// The two folders the backend reads; /sys and /dev on a real system.
struct HidrawRoots {
    std::filesystem::path Sysfs = "/sys";
    std::filesystem::path Dev = "/dev";

    // /sys and /dev, unless the environment variables BRAVIK_SYSFS and BRAVIK_DEV (when set and
    // not empty) name other folders. Read anew on every call.
    static HidrawRoots FromEnvironment();
};

// Flags every node is opened with: read-write, shared (never O_EXCL), close-on-exec, and
// O_NOCTTY so that a pseudo-terminal standing in for a node never becomes a controlling terminal
// (no effect on a real hidraw node).
int HidrawOpenFlags();

// One hidraw<N> entry of <sysfs>/class/hidraw.
struct HidrawEntry {
    unsigned Number = 0;                 // N
    std::filesystem::path DeviceFolder;  // <sysfs>/class/hidraw/hidraw<N>/device
    std::string Node;                    // <dev>/hidraw<N>
};

// The hidraw<N> entries in ascending numeric N (hidraw2 before hidraw10); names that are not
// "hidraw" followed by decimal digits are ignored. nullopt when <sysfs>/class/hidraw cannot be
// read at all. Enumeration position p is element p of this list.
std::optional<std::vector<HidrawEntry>> EnumerateHidraw(const HidrawRoots& roots);

// HID_ID of <deviceFolder>/uevent; nullopt when the file cannot be read or has no valid HID_ID.
std::optional<HidId> ReadHidId(const std::filesystem::path& deviceFolder);
// Output report length (report-ID byte included, 0 without Output reports) computed from
// <deviceFolder>/report_descriptor; nullopt when the file cannot be read.
std::optional<std::uint16_t> ReadOutputReportByteLength(const std::filesystem::path& deviceFolder);

// One present interface, as `bravik-cli list` shows it.
struct HidrawInterface {
    std::string Node;         // <dev>/hidraw<N>
    unsigned Number = 0;      // N
    std::optional<HidId> Id;  // nullopt: uevent unreadable or without a valid HID_ID
    std::string Name;         // HID_NAME, empty when absent
    std::optional<std::uint16_t> OutputReportByteLength;  // nullopt: descriptor unreadable
    int OpenError = 0;  // 0 when the node opened with HidrawOpenFlags(), else errno
                        // (ENOENT: no node; EACCES: no permission; EBUSY...)
};

// Every interface in enumeration order. Each node is opened once (and closed at once) to find
// out whether this process may use it, exactly as the search would open it. Empty when the
// class folder cannot be read (as on a machine without HID devices or without the hidraw driver).
std::vector<HidrawInterface> ListHidrawInterfaces(
    const HidrawRoots& roots = HidrawRoots::FromEnvironment());

}  // namespace bravik
