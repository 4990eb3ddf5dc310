// The hidraw interfaces of this machine, read from sysfs.
#include "device/linux/hidraw_enumeration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <span>
#include <system_error>

#include "device/hid_platform.h"
#include "device/linux/report_descriptor.h"

namespace bravik {
namespace {

// Turns the class folder of sysfs into a sorted list of entries, each pairing a number with its
// device folder and its node path. The readers further down take an entry's device folder and
// fetch one attribute file each, by way of ReadAttribute, so nothing is cached and a device
// unplugged in between shows up as an empty result. A path given from outside is matched to an
// entry by device number, not by name.
constexpr std::string_view HIDRAW_PREFIX = "hidraw";
// The kernel caps report descriptors at 4096 bytes and uevent files at a page; anything past
// this is not a sysfs attribute of a HID device and is not read.
constexpr std::size_t MAX_ATTRIBUTE_SIZE = std::size_t{64} * 1024;

// An empty variable counts as unset. The text is copied into the returned path, so a later change
// of the environment does not reach it.
std::filesystem::path RootFromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : fallback;
}

// "hidraw7" gives 7; "hidraw", "hidraw-1", "hidraw7x" and a number too large for unsigned give
// nullopt.
std::optional<unsigned> HidrawNumber(std::string_view name) {
    if (!name.starts_with(HIDRAW_PREFIX) || name.size() == HIDRAW_PREFIX.size()) {
        return std::nullopt;
    }
    name.remove_prefix(HIDRAW_PREFIX.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // from_chars stops at the first character that is no digit without reporting an error, so the
    // end must be compared too.
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return number;
}

// The whole content of a sysfs attribute file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadAttribute(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[4096];
    bool ok = true;
    // The size is tested before each read, so the content can pass the limit by at most 4095
    // bytes.
    while (content.size() < MAX_ATTRIBUTE_SIZE) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Only noted here, so that the descriptor is closed before the failure is returned; bytes
        // already read are then dropped.
        if (n < 0) ok = false;
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return content;
}

}  // namespace

HidrawRoots HidrawRoots::FromEnvironment() {
    return {RootFromEnvironment("BRAVIK_SYSFS", "/sys"), RootFromEnvironment("BRAVIK_DEV", "/dev")};
}

int HidrawOpenFlags() { return O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; }

std::optional<std::vector<HidrawEntry>> EnumerateHidraw(const HidrawRoots& roots) {
    const std::filesystem::path classFolder = roots.Sysfs / "class" / "hidraw";
    std::error_code error;
    std::filesystem::directory_iterator it(classFolder, error);
    if (error) return std::nullopt;
    std::vector<HidrawEntry> entries;
    // A failing increment turns the iterator into the end iterator, so the loop also ends on an
    // error, which is why it is tested afterwards.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (const auto number = HidrawNumber(name)) {
            entries.push_back({*number, it->path() / "device", (roots.Dev / name).string()});
        }
    }
    // An error half-way through the listing leaves no reliable order of positions.
    if (error) return std::nullopt;
    // A directory is read in no particular order, while callers count positions in this list.
    // Equal numbers can only come from names such as "hidraw7" and "hidraw07"; the node path then
    // decides.
    std::sort(entries.begin(), entries.end(), [](const HidrawEntry& a, const HidrawEntry& b) {
        return a.Number != b.Number ? a.Number < b.Number : a.Node < b.Node;
    });
    return entries;
}

// Pure path arithmetic on the last component: "/dev/hidraw3" gives class/hidraw/hidraw3/device. A
// link under another name is not followed, so such a path has to go through FindHidrawEntry first.
std::filesystem::path DeviceFolderOfNode(const HidrawRoots& roots, const std::string& node) {
    return roots.Sysfs / "class" / "hidraw" / std::filesystem::path(node).filename() / "device";
}

// "240:7\n" gives 240 and 7; "240:" fails on its empty half, and "240:7:1" because the second half
// stops at a colon.
std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<unsigned> {
        unsigned value = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        if (digits.empty() || error != std::errc{} || stop != end) return std::nullopt;
        return value;
    };
    const auto majorNumber = number(text.substr(0, colon));
    const auto minorNumber = number(text.substr(colon + 1));
    if (!majorNumber || !minorNumber) return std::nullopt;
    return DeviceNumber{*majorNumber, *minorNumber};
}

std::optional<DeviceNumber> ReadDeviceNumber(const std::filesystem::path& deviceFolder) {
    const auto text = ReadAttribute(deviceFolder.parent_path() / "dev");
    if (!text) return std::nullopt;
    return ParseDeviceNumber(*text);
}

std::string PlugIdentity(const HidrawEntry& entry) {
    // The entry's folder itself (class/hidraw/hidrawN leads to it): the kernel makes a new one,
    // with a new inode, for each device it adds.
    struct stat folder {};
    // stat follows the class link, so the inode is that of the device's own folder and not of the
    // link.
    if (::stat(entry.DeviceFolder.parent_path().c_str(), &folder) != 0) return {};
    std::string identity = std::to_string(folder.st_ino);
    // While `dev` cannot be read the identity is the inode alone, say "5120", and becomes
    // "5120:240:7" once it can, so the two must not be taken for different plugs.
    if (const auto number = ReadDeviceNumber(entry.DeviceFolder))
        identity += ':' + std::to_string(number->Major) + ':' + std::to_string(number->Minor);
    return identity;
}

HidrawLookup FindHidrawEntry(const HidrawRoots& roots, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {std::nullopt, {errno, std::system_category()}};
    if (!S_ISCHR(info.st_mode)) return {std::nullopt, HidError::NotDeviceNode};
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node.
    const DeviceNumber wanted{major(info.st_rdev), minor(info.st_rdev)};
    if (const auto entries = EnumerateHidraw(roots))
        for (const HidrawEntry& entry : *entries)
            if (ReadDeviceNumber(entry.DeviceFolder) == wanted) return {entry, {}};
    return {std::nullopt, HidError::NotListed};
}

std::optional<std::string> ReadUevent(const std::filesystem::path& deviceFolder) {
    return ReadAttribute(deviceFolder / "uevent");
}

std::optional<HidId> ReadHidId(const std::filesystem::path& deviceFolder) {
    const auto uevent = ReadUevent(deviceFolder);
    if (!uevent) return std::nullopt;
    return ParseHidId(*uevent);
}

std::string ReadSerialNumber(const std::filesystem::path& deviceFolder, std::string_view uevent) {
    if (const auto uniq = UeventValue(uevent, "HID_UNIQ"); uniq && !uniq->empty())
        return std::string(*uniq);
    // `device` is a link into /sys/devices; the USB device lies two folders above its target.
    // Only a folder with `idVendor` is a USB device: another bus has no serial to give here.
    std::error_code error;
    // parent_path only cuts text, so the link must be resolved first: a target ending in
    // 1-3/1-3:1.0/0003:1234:5678.0001 leads to 1-3, while the unresolved path would lead back into
    // class/hidraw.
    const std::filesystem::path hid = std::filesystem::canonical(deviceFolder, error);
    if (error) return {};
    const std::filesystem::path usb = hid.parent_path().parent_path();
    if (!std::filesystem::exists(usb / "idVendor", error)) return {};
    // A USB device without a readable `serial` ends as an empty string, the same answer as for no
    // serial at all.
    std::string serial = ReadAttribute(usb / "serial").value_or(std::string{});
    while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\0')) serial.pop_back();
    return serial;
}

std::optional<std::uint16_t> ReadOutputReportByteLength(const std::filesystem::path& deviceFolder) {
    const auto descriptor = ReadAttribute(deviceFolder / "report_descriptor");
    if (!descriptor) return std::nullopt;
    // The span built from this pointer borrows the string's bytes, so `descriptor` must outlive
    // the parse.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(descriptor->data());
    return ParseReportDescriptor(std::span(bytes, descriptor->size())).OutputReportByteLength;
}

}  // namespace bravik
