// CHidDevice: the interface search and open by path, written once over the platform seam.
#include "device/hid_device.h"

#include <cstring>

#include "device/hid_enumeration.h"

namespace bravik {

bool FitsDevicePath(const std::string& path) {
    return path.size() < static_cast<std::size_t>(DEVICE_PATH_SIZE);
}

CHidDevice::CHidDevice(CHidPlatform& platform) : m_platform(platform) {}

CHidDevice::~CHidDevice() {
    if (!m_bClosed) Close();
}

void CHidDevice::KeepPath(const std::string& path) {
    const std::size_t count = FitsDevicePath(path) ? path.size() : 0;
    std::memcpy(m_szDevicePath, path.data(), count);
    m_szDevicePath[count] = '\0';
}

bool CHidDevice::Examine(const std::string& path) {
    KeepPath(path);  // also for an interface that cannot be opened
    if (!FitsDevicePath(path)) {
        // Refused, not opened: everything after the open (records, messages) names the device
        // by the path kept, and a cut one would name another file.
        m_hDevice = INVALID_HID_HANDLE;
        m_lastOpenError = std::make_error_code(std::errc::filename_too_long);
        return false;
    }
    const HidOpenResult opened = m_platform.OpenPath(path, 0);
    m_hDevice = opened.Handle;
    if (m_hDevice == INVALID_HID_HANDLE) {
        m_lastOpenError = opened.Error;
        return false;
    }
    m_lastOpenError.clear();
    // Every opened interface is examined. Nothing an earlier interface left behind may decide
    // about this one: an interface whose attributes cannot be read never matches (even a search
    // for 0000:0000), and one whose capabilities cannot be read tells an output report length
    // of 0, which no transfer accepts.
    m_bIdentified = m_platform.GetAttributes(m_hDevice, m_attributes);
    if (!m_bIdentified) m_attributes = HidAttributes{};
    if (!m_platform.GetCaps(m_hDevice, m_caps)) m_caps = HidCaps{};
    return true;
}

bool CHidDevice::Open(std::uint16_t vendorId, std::uint16_t productId, std::int32_t index) {
    // Open is meant to be called while closed; a handle still held would otherwise be lost when
    // the search overwrites it, so it is released first.
    if (m_hDevice != INVALID_HID_HANDLE) Close();
    // One listing for the whole search: the interfaces are then visited in its order.
    const HidEnumeration enumeration = m_platform.EnumerateInterfaces(m_platform.GetHidGuid());
    std::int32_t matches = 0;
    for (const HidPathEntry& entry : enumeration.Interfaces) {
        if (!Examine(entry.Path)) continue;  // skipped: uses up no index
        if (m_bIdentified && m_attributes.VendorID == vendorId &&
            m_attributes.ProductID == productId) {
            if (matches == index) {
                m_strPort = entry.Port;
                m_lastOpenError.clear();
                m_bClosed = false;
                return true;
            }
            ++matches;
        }
        m_platform.CloseHandle(m_hDevice);
        m_hDevice = INVALID_HID_HANDLE;
    }
    // Ran past the last interface listed: the line says why the list ended there.
    WriteDebugLine(EnumerationEndLine(enumeration.End));
    m_lastOpenError.clear();
    return false;
}

bool CHidDevice::OpenPath(const std::string& path) {
    if (m_hDevice != INVALID_HID_HANDLE) Close();
    m_strPort.clear();
    // What the path is decides, not its spelling: nothing is opened that is not a listed
    // interface (a file merely named like a node is never written to).
    const HidPathIdentity named = m_platform.IdentifyPath(path);
    if (named.Path.empty()) {
        KeepPath(path);
        m_attributes = HidAttributes{};
        m_lastOpenError = named.Error ? named.Error : make_error_code(HidError::NotListed);
        return false;
    }
    if (!Examine(named.Path)) return false;
    // The port is known from the listing only; one lookup for the interface kept.
    for (const HidPathEntry& entry :
         m_platform.EnumerateInterfaces(m_platform.GetHidGuid()).Interfaces) {
        if (entry.Path == named.Path) {
            m_strPort = entry.Port;
            break;
        }
    }
    m_bClosed = false;
    return true;
}

void CHidDevice::Close() {
    if (m_hDevice != INVALID_HID_HANDLE) m_platform.CloseHandle(m_hDevice);
    m_hDevice = INVALID_HID_HANDLE;
    m_bClosed = true;
    m_strPort.clear();
}

bool CHidDevice::IsOpen() const { return m_hDevice != INVALID_HID_HANDLE; }

HidWriteResult CHidDevice::Write(const std::uint8_t* data, std::int32_t length) {
    if (m_hDevice == INVALID_HID_HANDLE) return {false, false, "no device is open"};
    return m_platform.Write(m_hDevice, data, length);
}

HidLockResult CHidDevice::Lock() {
    if (m_hDevice == INVALID_HID_HANDLE) return HidLockResult::Failed;
    return m_platform.Lock(m_hDevice);
}

std::uint32_t CHidDevice::GetOutputReportLength() const { return m_caps.OutputReportByteLength; }

}  // namespace bravik
