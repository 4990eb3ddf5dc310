// CDownloader's device side: opening the target (by search or by path) and the transfer protocol.
#include <vector>

#include "download/downloader.h"
#include "download/protocol.h"

namespace bravik {

bool CDownloader::OpenDevice() {
    CloseDevice();
    m_bDeviceFound = m_device.Open(VID_TARGET, PID_TARGET, 0);
    return true;
}

bool CDownloader::OpenDevicePath(const std::string& path) {
    CloseDevice();
    m_bDeviceFound = false;
    if (!m_device.OpenPath(path)) return false;
    const HidAttributes& id = m_device.GetAttributes();
    if (id.VendorID != VID_TARGET || id.ProductID != PID_TARGET) {
        // Never send firmware to another device, whatever path it was given by.
        m_device.Close();
        return false;
    }
    m_bDeviceFound = true;
    return true;
}

std::uint32_t CDownloader::GetOutputReportLength() const {
    return m_device.IsOpen() ? m_device.GetOutputReportLength() : 0;
}

bool CDownloader::Download() {
    if (!m_bDeviceFound) return false;
    const std::uint32_t length = m_device.GetOutputReportLength();
    // A report must hold the report ID and eight bytes; a shorter device is refused outright.
    if (length < MIN_REPORT_LENGTH) return false;
    std::vector<std::uint8_t> report(length);  // one buffer for the whole transfer
    m_nProgress.store(0, std::memory_order_relaxed);

    BuildCommandReport(report);
    if (!m_device.Write(report.data(), static_cast<std::int32_t>(length))) return false;
    m_pause.Pause(PAUSE_AFTER_COMMAND);

    bool complete = true;
    for (std::uint32_t k = 0; k < DATA_REPORT_COUNT; ++k) {
        BuildDataReport(report, *m_pImage, k);
        if (!m_device.Write(report.data(), static_cast<std::int32_t>(length))) {
            complete = false;
            break;
        }
        m_nProgress.store(ProgressAfterReport(k), std::memory_order_relaxed);
        m_pause.Pause(k == 0 ? PAUSE_AFTER_FIRST_DATA : PAUSE_AFTER_DATA);
    }
    m_nProgress.store(PROGRESS_DONE, std::memory_order_relaxed);
    return complete;
}

}  // namespace bravik
