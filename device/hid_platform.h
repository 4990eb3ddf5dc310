// The seam between the HID interface search and the operating system.
// One implementation per platform (device/linux, device/win32), chosen by the build;
// tests script their own.
#pragma once

#include <cstdint>
#include <string>

namespace bravik {

// Pointer-sized operating-system handle of one HID interface.
using HidHandle = std::intptr_t;
// No interface at an enumeration position (or its path could not be obtained): the search ends.
inline constexpr HidHandle NULL_HID_HANDLE = 0;
// An interface that exists but cannot be opened (all bits set): the search skips it.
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

class CHidPlatform {
public:
    virtual ~CHidPlatform() = default;

    virtual HidGuid GetHidGuid() = 0;
    // Opens the interface at enumeration position `index` for reading and writing, shared.
    // Returns NULL_HID_HANDLE at the end of the enumeration (or when its path cannot be had),
    // INVALID_HID_HANDLE when it exists but cannot be opened, any other value when open.
    // When `path` is given, the interface path is copied into it (cut to pathSize - 1 characters
    // and a NUL) whether or not the open succeeded.
    virtual HidHandle OpenHidInterface(const HidGuid& guid, std::uint32_t index, char* path,
                                       std::uint32_t pathSize, std::uint32_t extraFlags) = 0;
    // False when the attributes cannot be read; `attributes` is then unspecified.
    virtual bool GetAttributes(HidHandle handle, HidAttributes& attributes) = 0;
    // False when the capabilities cannot be read; `caps` is then unspecified.
    virtual bool GetCaps(HidHandle handle, HidCaps& caps) = 0;
    // One synchronous write of exactly `length` bytes; true only when all were accepted.
    virtual bool Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) = 0;
    virtual void CloseHandle(HidHandle handle) = 0;
};

// The platform of this build (hidraw on Linux, SetupAPI/hid.dll on Windows).
CHidPlatform& DefaultHidPlatform();

// Debugger output of the enumeration: OutputDebugStringA on Windows; on Linux stderr while
// BRAVIK_DEBUG is set. Tests replace the sink to capture the lines.
using DebugSink = void (*)(const std::string& line);
void WriteDebugLine(const std::string& line);  // `line` ends with "\n"
DebugSink SetDebugSink(DebugSink sink);  // returns the previous sink; nullptr restores the default

}  // namespace bravik
