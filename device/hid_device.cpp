// CHidDevice: the interface search, written once over the platform seam.
#include "device/hid_device.h"

namespace bravik {

CHidDevice::CHidDevice(CHidPlatform& platform) : m_platform(platform) {}

CHidDevice::~CHidDevice() {
    if (!m_bClosed) Close();
}

bool CHidDevice::Open(std::uint16_t vendorId, std::uint16_t productId, std::int32_t index) {
    // Open is meant to be called while closed; a handle still held would otherwise be lost when
    // the search overwrites it, so it is released first.
    if (m_hDevice != INVALID_HID_HANDLE) Close();
    const HidGuid guid = m_platform.GetHidGuid();
    std::int32_t matches = 0;
    std::uint32_t position = 0;
    m_hDevice = m_platform.OpenHidInterface(guid, position++, m_szDevicePath, DEVICE_PATH_SIZE, 0);
    while (m_hDevice != NULL_HID_HANDLE) {
        if (m_hDevice != INVALID_HID_HANDLE) {
            // Every opened interface is examined, matching or not. Nothing an earlier interface
            // left behind may decide about this one: an interface whose attributes cannot be read
            // never matches (even a search for 0000:0000), and one whose capabilities cannot be
            // read tells an output report length of 0, which no transfer accepts.
            const bool identified = m_platform.GetAttributes(m_hDevice, m_attributes);
            if (!identified) m_attributes = HidAttributes{};
            if (!m_platform.GetCaps(m_hDevice, m_caps)) m_caps = HidCaps{};
            if (identified && m_attributes.VendorID == vendorId &&
                m_attributes.ProductID == productId) {
                if (matches == index) break;
                ++matches;
            }
            m_platform.CloseHandle(m_hDevice);
            m_hDevice = INVALID_HID_HANDLE;
        }
        m_hDevice =
            m_platform.OpenHidInterface(guid, position++, m_szDevicePath, DEVICE_PATH_SIZE, 0);
    }
    if (m_hDevice == NULL_HID_HANDLE) m_hDevice = INVALID_HID_HANDLE;
    if (m_hDevice == INVALID_HID_HANDLE) return false;
    m_bClosed = false;
    return true;
}

void CHidDevice::Close() {
    if (m_hDevice != INVALID_HID_HANDLE) m_platform.CloseHandle(m_hDevice);
    m_hDevice = INVALID_HID_HANDLE;
    m_bClosed = true;
}

bool CHidDevice::IsOpen() const { return m_hDevice != INVALID_HID_HANDLE; }

bool CHidDevice::Write(const std::uint8_t* data, std::int32_t length) {
    if (m_hDevice == INVALID_HID_HANDLE) return false;
    return m_platform.Write(m_hDevice, data, length);
}

std::uint32_t CHidDevice::GetOutputReportLength() const { return m_caps.OutputReportByteLength; }

}  // namespace bravik
