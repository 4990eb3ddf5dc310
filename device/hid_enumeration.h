// The present HID interfaces as plain records, listed once: what every way of picking a device
// (the first target, a given path, all of them) starts from.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "device/hid_platform.h"

namespace bravik {

// One present HID interface.
struct HidInterfaceInfo {
    std::string Path;  // for CHidDevice::OpenPath: /dev/hidraw<N> (or the node under BRAVIK_DEV)
                       // on Linux, the interface path on Windows
    bool Identified = false;  // VendorID and ProductID could be read
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t OutputReportByteLength = 0;  // report-ID byte included; 0: unknown or none
    std::string ProductName;                   // empty when unknown
    std::string SerialNumber;                  // the USB serial number; empty when none
    std::string Port;  // HID_PHYS on Linux (e.g. usb-0000:00:14.0-3/input0), the device
                       // instance path on Windows; empty when unknown
    std::string Name;  // a short name to type for Path (HidPathEntry::Name); empty when none
    // Empty when the interface opens for writing as the search opens it, else the system's error
    // of that open (errno on Linux: EACCES, EBUSY...; GetLastError on Windows; both in
    // std::system_category()), or std::errc::filename_too_long for a path the search refuses.
    std::error_code OpenError;
};

// The present interfaces in enumeration order (the order the search visits them). A vendor or
// product ID of 0 matches any; with either given, only identified interfaces that match are
// listed. Each listed interface is opened once for writing and closed at once, to fill
// OpenError. Empty when none is present or the interfaces cannot be listed at all. Writes no
// debugger line.
std::vector<HidInterfaceInfo> EnumerateHidInterfaces(CHidPlatform& platform,
                                                     std::uint16_t vendorId = 0,
                                                     std::uint16_t productId = 0);

// The debugger line (ending in a line feed) for a search that ran into `end` without a match.
const char* EnumerationEndLine(HidEnumerationEnd end);

}  // namespace bravik
