// CDownloader: the firmware image and the device it is sent to. It owns the image and one
// CHidDevice, and runs the transfer with its progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "device/hid_device.h"
#include "download/failure.h"
#include "download/pause.h"
#include "download/target_ids.h"
#include "image/firmware_image.h"

namespace bravik {

class CDownloader {
public:
    // `platform` and `pause` are the seams to the HID stack and the clock; tests pass their own.
    explicit CDownloader(CHidPlatform& platform = DefaultHidPlatform(),
                         CPause& pause = DefaultPause());
    virtual ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // --- Image side: before a transfer. ---

    // Takes the image to send (read once, elsewhere, for any number of devices).
    void SetImage(const FirmwareImage& image);
    const FirmwareImage& GetImage() const { return *m_pImage; }
    std::uint16_t GetChecksum() const;

    // --- Device side; download worker thread (GetProgress: any thread). ---

    // Closes any held device, then searches for the target (index 0) and takes its one-writer
    // lock. True when it is held open (IsDeviceOpen); false otherwise, and GetOpenFailure says
    // why (no target, a target this user may not open, or one that another program is writing
    // to); nothing is then held.
    bool OpenDevice();
    // Closes any held device, then opens the interface that `path` names (a path of
    // EnumerateHidInterfaces, or on Linux any path that leads to its node, a link included: see
    // CHidDevice::OpenPath) and keeps it only when it is a VID_TARGET:PID_TARGET interface.
    // False when the path is no device node, it cannot be opened, is not a target or is locked
    // by another writer (GetOpenFailure says which); nothing is then held, nor written. Download
    // afterwards sends to this interface.
    bool OpenDevicePath(const std::string& path);
    // Why the last OpenDevice or OpenDevicePath left no device open (Kind None when it opened).
    const OpenFailure& GetOpenFailure() const { return m_openFailure; }
    void CloseDevice() { m_device.Close(); }
    bool IsDeviceOpen() const { return m_device.IsOpen(); }
    // Sends the command report and the whole image as 2048 paced data reports. True when all
    // were written. Blocks for the whole transfer (about 2.5 s); each report that the device
    // does not take within the write timeout fails it. On failure GetTransferFailure says
    // after which data report and why, and the progress stays where the transfer stopped.
    bool Download();
    // Any thread: the running (or next) transfer stops before its next report and fails with
    // kind Stopped. Cleared when a device is opened.
    void RequestStop() { m_bStopRequested.store(true, std::memory_order_relaxed); }
    // Why the last Download returned false (Kind None after a success).
    const TransferFailure& GetTransferFailure() const { return m_transferFailure; }
    std::int32_t GetProgress() const { return m_nProgress.load(std::memory_order_relaxed); }
    // Output report length of the open device (0 when none is open).
    std::uint32_t GetOutputReportLength() const;
    // The device object: its path, port and identity of the interface held or last examined,
    // and the reason of the last failed open.
    const CHidDevice& GetDevice() const { return m_device; }

private:
    // Takes the lock of the device just opened; false (device closed, failure kept) when busy.
    bool LockOpenDevice();
    // Explains a search that found no target it could open.
    OpenFailure ExplainFailedSearch();
    bool FailTransfer(TransferFailureKind kind, std::uint32_t dataReports, std::string detail);

    CHidPlatform& m_platform;
    OpenFailure m_openFailure;
    TransferFailure m_transferFailure;
    std::atomic<bool> m_bStopRequested{false};
    bool m_bDeviceFound = false;
    CHidDevice m_device;
    std::unique_ptr<FirmwareImage> m_pImage;
    std::atomic<std::int32_t> m_nProgress{0};
    CPause& m_pause;
};

}  // namespace bravik
