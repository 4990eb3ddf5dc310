// CDownloader's device side: opening the target (by search or by path) under its one-writer
// lock, and the transfer protocol.
#include <vector>

#include "device/hid_enumeration.h"
#include "download/downloader.h"
#include "download/protocol.h"

namespace bravik {
namespace {

// Why the interface at `path` could not be opened, from CHidDevice::GetLastOpenError.
OpenFailure FailedOpenAt(const std::string& path, const std::error_code& error) {
    if (error == HidError::NotDeviceNode) return {OpenFailureKind::NotDeviceNode, path, {}};
    if (error == HidError::NotListed) return {OpenFailureKind::NotTarget, path, {}};
    return {OpenFailureKindOf(error), path, SystemErrorText(error)};
}

}  // namespace

bool CDownloader::OpenDevice() {
    CloseDevice();
    m_bStopRequested.store(false, std::memory_order_relaxed);
    m_openFailure = {};
    m_bDeviceFound = m_device.Open(VID_TARGET, PID_TARGET, 0);
    if (!m_bDeviceFound) {
        m_openFailure = ExplainFailedSearch();
        return false;
    }
    m_bDeviceFound = LockOpenDevice();
    return m_bDeviceFound;
}

bool CDownloader::OpenDevicePath(const std::string& path) {
    CloseDevice();
    m_bStopRequested.store(false, std::memory_order_relaxed);
    m_openFailure = {};
    m_bDeviceFound = false;
    if (!m_device.OpenPath(path)) {
        m_openFailure = FailedOpenAt(path, m_device.GetLastOpenError());
        return false;
    }
    const HidAttributes& id = m_device.GetAttributes();
    if (!IsTargetIdentity(id.VendorID, id.ProductID)) {
        // Never send firmware to another device, whatever path it was given by.
        m_device.Close();
        m_openFailure = {OpenFailureKind::NotTarget, path, {}};
        return false;
    }
    m_bDeviceFound = LockOpenDevice();
    return m_bDeviceFound;
}

bool CDownloader::LockOpenDevice() {
    const HidLockResult locked = m_device.Lock();
    if (locked == HidLockResult::Locked) return true;
    const std::string path = m_device.GetDevicePath();
    m_device.Close();
    m_openFailure = locked == HidLockResult::Busy ? OpenFailure{OpenFailureKind::Busy, path, {}}
                                                  : OpenFailure{OpenFailureKind::Other, path,
                                                                "its writer lock cannot be taken"};
    return false;
}

OpenFailure CDownloader::ExplainFailedSearch() {
    // The search skips what it cannot open; a target among those is the reason to give.
    for (const HidInterfaceInfo& target :
         EnumerateHidInterfaces(m_platform, VID_TARGET, PID_TARGET)) {
        if (target.OpenError) return FailedOpenAt(target.Path, target.OpenError);
    }
    return {OpenFailureKind::NoDevice, {}, {}};
}

std::uint32_t CDownloader::GetOutputReportLength() const {
    return m_device.IsOpen() ? m_device.GetOutputReportLength() : 0;
}

bool CDownloader::FailTransfer(TransferFailureKind kind, std::uint32_t dataReports,
                               std::string detail) {
    m_transferFailure = {kind, dataReports, m_device.GetOutputReportLength(), std::move(detail)};
    return false;
}

bool CDownloader::Download() {
    m_transferFailure = {};
    if (!m_bDeviceFound)
        return FailTransfer(TransferFailureKind::WriteFailed, 0, "no device is open");
    const std::uint32_t length = m_device.GetOutputReportLength();
    // A report must hold the report ID and eight bytes; a shorter device is refused outright.
    if (length < MIN_REPORT_LENGTH) return FailTransfer(TransferFailureKind::ShortReports, 0, {});
    std::vector<std::uint8_t> report(length);  // one buffer for the whole transfer
    m_nProgress.store(0, std::memory_order_relaxed);

    if (m_bStopRequested.load(std::memory_order_relaxed))
        return FailTransfer(TransferFailureKind::Stopped, 0, {});
    BuildCommandReport(report);
    if (HidWriteResult sent = m_device.Write(report.data(), static_cast<std::int32_t>(length));
        !sent)
        return FailTransfer(TransferFailureKind::CommandRefused, 0, std::move(sent.Error));
    m_pause.Pause(PAUSE_AFTER_COMMAND);

    for (std::uint32_t k = 0; k < DATA_REPORT_COUNT; ++k) {
        // A stop comes between two reports, never inside one.
        if (m_bStopRequested.load(std::memory_order_relaxed))
            return FailTransfer(TransferFailureKind::Stopped, k, {});
        BuildDataReport(report, *m_pImage, k);
        if (HidWriteResult sent = m_device.Write(report.data(), static_cast<std::int32_t>(length));
            !sent)
            return FailTransfer(
                sent.TimedOut ? TransferFailureKind::TimedOut : TransferFailureKind::WriteFailed, k,
                std::move(sent.Error));
        m_nProgress.store(ProgressAfterReport(k), std::memory_order_relaxed);
        m_pause.Pause(k == 0 ? PAUSE_AFTER_FIRST_DATA : PAUSE_AFTER_DATA);
    }
    // Only a complete transfer fills the progress: a failed one stays where it stopped.
    m_nProgress.store(PROGRESS_DONE, std::memory_order_relaxed);
    return true;
}

}  // namespace bravik
