// The seam between the HID interface search and the operating system.
// One implementation per platform (device/linux, device/win32), chosen by the build;
// the tests share one scripted fake (tests/support).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace bravik {

// Pointer-sized operating-system handle of one HID interface.
using HidHandle = std::intptr_t;
// No interface held (all bits set): an interface that cannot be opened, or a closed device.
inline constexpr HidHandle INVALID_HID_HANDLE = -1;

// The interface class GUID, laid out as Windows lays it out.
struct HidGuid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};

// Identity of one interface, as HidD_GetAttributes gives it.
struct HidAttributes {
    std::uint32_t Size = 0;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

// The capabilities the updater reads: the output report length, report-ID byte included.
struct HidCaps {
    std::uint16_t OutputReportByteLength = 0;
};

// Why an enumeration ended where it did. Every end but Complete cuts the list short there; the
// search writes the matching debugger line when it runs into the end without a match.
enum class HidEnumerationEnd {
    Complete,         // past the last interface ("Request interface data error")
    NoDeviceSet,      // the interfaces of the class cannot be listed ("Can't find any device")
    DetailSizeError,  // an interface's path has no usable size ("Request size of symbolic ...")
    DetailError,      // an interface's path cannot be read ("Request symbolic link name error")
};

// One present interface as the enumeration lists it.
struct HidPathEntry {
    std::string Path;  // what OpenPath takes: a node on Linux, an interface path on Windows
    std::string Port;  // where it is plugged: HID_PHYS on Linux, the device instance on Windows;
                       // empty when unknown
    std::string Name;  // a short name to type for the path where the path is long: "hid#N" on
                       // Windows (N its place in the listing); empty where the path is short
    // What tells this plug from the next one at the same path: on Linux the sysfs entry's inode
    // and the node's device number, on Windows the device instance and when it last arrived.
    // It changes when the device is unplugged and plugged in again, never between two listings
    // of the same plug. Empty when the platform cannot tell (the path then stands for it).
    std::string Identity;
    // Whether the platform has finished adding it, so that Identity is its last: on Linux the
    // kernel makes the sysfs entry before its `dev` attribute. One not ready is no target yet.
    bool Ready = true;
};

// The present interfaces of one class in the platform's fixed order, and why the list ends.
struct HidEnumeration {
    std::vector<HidPathEntry> Interfaces;
    HidEnumerationEnd End = HidEnumerationEnd::Complete;
};

// Why the device layer refused a path on its own, beside the system's errors.
enum class HidError {
    NotDeviceNode = 1,  // a file, folder or FIFO: no device at all
    NotListed = 2,      // a device, but none of the listed interfaces
};
std::error_code make_error_code(HidError error);

// The result of opening a path: the handle, or INVALID_HID_HANDLE and the operating system's
// reason (errno on Linux, GetLastError on Windows; both in std::system_category()).
struct HidOpenResult {
    HidHandle Handle = INVALID_HID_HANDLE;
    std::error_code Error;
};

// The listed interface a path names.
struct HidPathIdentity {
    std::string Path;       // that interface's own path (HidPathEntry::Path); empty when none
    std::error_code Error;  // when none: the system's error looking at the path (ENOENT: nothing
                            // there yet), or HidError::NotDeviceNode or HidError::NotListed
};

// What the platform can tell of an interface without opening it for writing.
struct HidDescription {
    bool Identified = false;  // vendor and product ID could be read
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t OutputReportByteLength = 0;  // 0: unknown, or no output reports
    std::string ProductName;                   // empty when unknown
    // The device's USB serial number (HID_UNIQ or the USB device's `serial` on Linux,
    // HidD_GetSerialNumberString on Windows); empty when it has none or it cannot be read.
    std::string SerialNumber;
};

// How one write ended. Converts to true only when the whole report was accepted.
struct HidWriteResult {
    bool Ok = false;
    bool TimedOut = false;  // nothing more was accepted within HID_WRITE_TIMEOUT
    std::string Error;  // for a log line, e.g. "write /dev/hidraw7: Broken pipe"; empty on success
    explicit operator bool() const { return Ok; }
};

// Longest a write may wait for an interface to take a report before it fails.
inline constexpr std::chrono::milliseconds HID_WRITE_TIMEOUT{5000};

// Outcome of taking the one-writer lock of an open interface.
enum class HidLockResult {
    Locked,  // this handle is now the interface's only writer among programs that lock
    Busy,    // another handle (of this or another program) holds the lock
    Failed,  // the lock could not be taken for another reason
};

class CHidPlatform {
public:
    virtual ~CHidPlatform() = default;

    virtual HidGuid GetHidGuid() = 0;
    // Lists the present interfaces of class `guid` once, in a fixed order. Writes no debugger
    // line: the caller decides whether the end is worth one.
    virtual HidEnumeration EnumerateInterfaces(const HidGuid& guid) = 0;
    // Opens the interface at `path` for reading and writing, shared with other programs.
    // `extraFlags` are Windows file flags added to the open (ignored on Linux).
    virtual HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) = 0;
    // The listed interface that `path` names, found by what the path is, never by how it is
    // spelled: on Linux the character device it leads to (through links too) is matched by its
    // device number to the sysfs entry whose `dev` attribute holds it, so a link to a node or
    // another spelling of it names that node's interface and a file merely called hidraw7 names
    // none. Looks, never opens. The default, for platforms whose paths are their interfaces'
    // own names, gives `path` back as it is.
    virtual HidPathIdentity IdentifyPath(const std::string& path) { return {path, {}}; }
    // Identity, output report length and product name of `path`, read without keeping it open
    // (an interface held exclusively elsewhere or closed to this user may still be described).
    virtual HidDescription DescribePath(const std::string& path) = 0;
    // False when the attributes cannot be read; `attributes` is then unspecified.
    virtual bool GetAttributes(HidHandle handle, HidAttributes& attributes) = 0;
    // False when the capabilities cannot be read; `caps` is then unspecified.
    virtual bool GetCaps(HidHandle handle, HidCaps& caps) = 0;
    // One write of exactly `length` bytes, bounded by the platform's write timeout
    // (HID_WRITE_TIMEOUT unless a test set another); Ok only when all were accepted.
    virtual HidWriteResult Write(HidHandle handle, const std::uint8_t* data,
                                 std::int32_t length) = 0;
    // Takes the interface's one-writer lock for `handle`, without waiting; it is held until the
    // handle is closed. Every program that writes firmware takes it, so two never interleave
    // their reports into one device.
    virtual HidLockResult Lock(HidHandle handle) = 0;
    virtual void CloseHandle(HidHandle handle) = 0;
};

// The platform of this build (hidraw on Linux, SetupAPI/hid.dll on Windows).
CHidPlatform& DefaultHidPlatform();

// The one text of an error of the device layer, for an operator or a log line (UTF-8, without a
// final period): the system's own text for an error of std::system_category() (strerror on Linux,
// FormatMessage on Windows), the category's message for any other.
std::string SystemErrorText(const std::error_code& error);

// Debugger output of the enumeration: OutputDebugStringA on Windows; on Linux stderr while
// BRAVIK_DEBUG is set. Tests replace the sink to capture the lines.
using DebugSink = void (*)(const std::string& line);
void WriteDebugLine(const std::string& line);  // `line` ends with "\n"
DebugSink SetDebugSink(DebugSink sink);  // returns the previous sink; nullptr restores the default

}  // namespace bravik

template <>
struct std::is_error_code_enum<bravik::HidError> : std::true_type {};
