// CHidDevice: holds at most one open HID interface, found by vendor ID, product ID and index.
// It knows nothing of firmware; CDownloader drives it. Not thread-safe: one thread at a time.
#pragma once

#include <cstdint>

#include "device/hid_platform.h"

namespace bravik {

inline constexpr int DEVICE_PATH_SIZE = 260;

class CHidDevice {
public:
    explicit CHidDevice(CHidPlatform& platform = DefaultHidPlatform());
    virtual ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Keeps open the index-th (from 0) present interface with this vendor and product ID.
    // Visits the platform's enumeration positions 0, 1, 2, ... until the platform reports the end
    // (NULL_HID_HANDLE) or the match is found; interfaces that cannot be opened are skipped and
    // use up no index, every interface opened and not kept is released before the next position.
    // True when found and held open; false otherwise (the object is then closed). Meant to be
    // called while closed; a handle still held is released first.
    bool Open(std::uint16_t vendorId, std::uint16_t productId, std::int32_t index);
    // Releases the held interface, if any; afterwards the object is closed.
    void Close();
    bool IsOpen() const;
    // Writes one output report of exactly `length` bytes (report-ID byte first); true only when
    // the whole report was accepted, false with nothing open or on any failure.
    bool Write(const std::uint8_t* data, std::int32_t length);
    // Output report length of the open interface, report-ID byte included; 0 when its
    // capabilities could not be read. Meaningful after a successful Open.
    std::uint32_t GetOutputReportLength() const;

    // Path of the last interface the search examined (cut to DEVICE_PATH_SIZE - 1 characters).
    const char* GetDevicePath() const { return m_szDevicePath; }
    const HidAttributes& GetAttributes() const { return m_attributes; }

private:
    CHidPlatform& m_platform;
    HidHandle m_hDevice = INVALID_HID_HANDLE;
    char m_szDevicePath[DEVICE_PATH_SIZE] = {};
    HidAttributes m_attributes{};
    HidCaps m_caps{};
    bool m_bClosed = true;
};

}  // namespace bravik
