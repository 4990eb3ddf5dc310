// The hidraw interfaces of this machine, read from sysfs: enumeration order, identity, output
// report length, name and port.
//
// Layout read (the kernel's, and the one the device simulator builds in a folder):
//   <sysfs>/class/hidraw/hidraw<N>/device/uevent             HID_ID=<bus>:<vendor>:<product>,
//                                                            HID_NAME=..., HID_PHYS=... (port),
//                                                            HID_UNIQ=... (serial number)
//   <the HID device's folder>/../../serial                   the USB device's serial number,
//                                                            read when HID_UNIQ is empty
//   <sysfs>/class/hidraw/hidraw<N>/device/report_descriptor  the binary report descriptor
//   <sysfs>/class/hidraw/hidraw<N>/dev                       the node's device number,
//                                                            "<major>:<minor>"
//   <dev>/hidraw<N>                                          the node that is opened and written
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

// Flags every node is opened with: read-write, shared (never O_EXCL), close-on-exec,
// O_NOCTTY so that a pseudo-terminal standing in for a node never becomes a controlling terminal
// (no effect on a real hidraw node), and O_NONBLOCK so that a write that cannot go on waits in
// poll(2), which bounds it, rather than in write(2), which does not (a real hidraw node sends
// each report within its own USB timeout whatever the flag).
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

// The sysfs folder of the node at `node`: <sysfs>/class/hidraw/<node's file name>/device.
std::filesystem::path DeviceFolderOfNode(const HidrawRoots& roots, const std::string& node);

// A character device's number as the kernel writes it in a `dev` attribute.
struct DeviceNumber {
    unsigned Major = 0;
    unsigned Minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};

// "<major>:<minor>", with or without the final line feed; nullopt for anything else.
std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text);
// The `dev` attribute of the entry whose device folder is `deviceFolder` (it lies beside it);
// nullopt when it cannot be read or is not a device number.
std::optional<DeviceNumber> ReadDeviceNumber(const std::filesystem::path& deviceFolder);

// What tells the plug behind `entry` from the next one: "<inode>:<major>:<minor>" of its sysfs
// entry (a new one each time the kernel adds the device) and its `dev` attribute (the node's
// device number); empty when the entry cannot be looked at.
std::string PlugIdentity(const HidrawEntry& entry);

// The listed entry whose node `path` leads to: stat(2) of the path (links followed) must give a
// character device, and the entry is the one whose `dev` attribute holds its number. The path's
// own name plays no part. On failure the errno of stat(2) (ENOENT: nothing there yet),
// HidError::NotDeviceNode or HidError::NotListed (see hid_platform.h).
struct HidrawLookup {
    std::optional<HidrawEntry> Entry;
    std::error_code Error;
};
HidrawLookup FindHidrawEntry(const HidrawRoots& roots, const std::string& path);

// The content of <deviceFolder>/uevent; nullopt when it cannot be read.
std::optional<std::string> ReadUevent(const std::filesystem::path& deviceFolder);
// HID_ID of <deviceFolder>/uevent; nullopt when the file cannot be read or has no valid HID_ID.
std::optional<HidId> ReadHidId(const std::filesystem::path& deviceFolder);
// The USB serial number of the device behind <deviceFolder>: HID_UNIQ of `uevent` (the HID
// driver copies the USB serial string there), else the `serial` attribute of the USB device two
// levels above the HID device in sysfs (HID device, USB interface, USB device); empty when
// neither gives one.
std::string ReadSerialNumber(const std::filesystem::path& deviceFolder, std::string_view uevent);
// Output report length (report-ID byte included, 0 without Output reports) computed from
// <deviceFolder>/report_descriptor; nullopt when the file cannot be read.
std::optional<std::uint16_t> ReadOutputReportByteLength(const std::filesystem::path& deviceFolder);

}  // namespace bravik
