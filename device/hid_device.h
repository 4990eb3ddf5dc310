// CHidDevice: holds at most one open HID interface, found by vendor ID, product ID and index, or
// opened by its path. It knows nothing of firmware; CDownloader drives it. Not thread-safe: one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "device/hid_platform.h"

namespace bravik {

// Room for an interface path, its final NUL included. A longer path is never cut (a cut path
// names another file, or none): the device refuses it as too long.
inline constexpr int DEVICE_PATH_SIZE = 260;
// True when `path` fits DEVICE_PATH_SIZE (at most DEVICE_PATH_SIZE - 1 bytes).
bool FitsDevicePath(const std::string& path);

class CHidDevice {
public:
    explicit CHidDevice(CHidPlatform& platform = DefaultHidPlatform());
    virtual ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Keeps open the index-th (from 0) present interface with this vendor and product ID.
    // Lists the interfaces once, then opens and examines them in order until the match is found;
    // interfaces that cannot be opened are skipped and use up no index, every interface opened
    // and not kept is released before the next. A search that runs past the end of the list
    // writes the debugger line of the list's end (see EnumerationEndLine). An interface whose
    // path does not fit DEVICE_PATH_SIZE is never opened: it is skipped as one that cannot be.
    // True when found and held open; false otherwise (the object is then closed). Meant to be
    // called while closed; a handle still held is released first.
    bool Open(std::uint16_t vendorId, std::uint16_t productId, std::int32_t index);
    // Opens the interface that `path` names (a HidInterfaceInfo::Path, or on Linux any path that
    // leads to its node: see CHidPlatform::IdentifyPath) and reads its attributes and
    // capabilities, whatever its identity: the caller judges GetAttributes(). True when it is
    // held open (GetDevicePath() is then the interface's own path); false when the path names no
    // listed interface, the interface's path does not fit DEVICE_PATH_SIZE or it cannot be
    // opened, and GetLastOpenError() then says why. A handle still held is released first.
    // Writes no debugger line.
    bool OpenPath(const std::string& path);
    // Why the last OpenPath failed: the system's error of the open (errno on Linux, GetLastError
    // on Windows, in std::system_category()), one of IdentifyPath's HidError reasons, or
    // std::errc::filename_too_long for a path that does not fit DEVICE_PATH_SIZE. Empty after
    // an OpenPath that succeeded or after a search. SystemErrorText gives its text.
    const std::error_code& GetLastOpenError() const { return m_lastOpenError; }
    // Releases the held interface, if any; afterwards the object is closed.
    void Close();
    bool IsOpen() const;
    // Writes one output report of exactly `length` bytes (report-ID byte first); true only when
    // the whole report was accepted, false with nothing open or on any failure.
    HidWriteResult Write(const std::uint8_t* data, std::int32_t length);
    // Takes the held interface's one-writer lock (until Close). Failed with nothing open.
    HidLockResult Lock();
    // Output report length of the open interface, report-ID byte included; 0 when its
    // capabilities could not be read. Meaningful after a successful Open.
    std::uint32_t GetOutputReportLength() const;

    // Path of the last interface examined (UTF-8; empty when it did not fit DEVICE_PATH_SIZE);
    // while open, the path of the interface held.
    const char* GetDevicePath() const { return m_szDevicePath; }
    // Where the interface held is plugged in (HidInterfaceInfo::Port); empty when none is held or
    // the platform does not know.
    const std::string& GetPort() const { return m_strPort; }
    // Identity of the last interface examined; all zero when it could not be read.
    const HidAttributes& GetAttributes() const { return m_attributes; }

private:
    // Keeps `path` as the last interface examined; an empty path when it does not fit.
    void KeepPath(const std::string& path);
    // Opens `path` and reads its identity into the members; true when open.
    bool Examine(const std::string& path);

    CHidPlatform& m_platform;
    HidHandle m_hDevice = INVALID_HID_HANDLE;
    char m_szDevicePath[DEVICE_PATH_SIZE] = {};
    HidAttributes m_attributes{};
    HidCaps m_caps{};
    bool m_bClosed = true;
    bool m_bIdentified = false;  // m_attributes were read from the interface
    std::string m_strPort;
    std::error_code m_lastOpenError;
};

}  // namespace bravik
