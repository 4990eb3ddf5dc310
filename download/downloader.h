// CDownloader: the firmware image and the device it is sent to. It owns the image (loaded
// through image/'s HEX reader, saved through its raw writer) and one CHidDevice, and runs the
// transfer with its progress.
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
#include "image/hex_diagnosis.h"
#include "image/hex_input.h"

namespace bravik {

class CDownloader {
public:
    // `platform` and `pause` are the seams to the HID stack and the clock; tests pass their own.
    explicit CDownloader(CHidPlatform& platform = DefaultHidPlatform(),
                         CPause& pause = DefaultPause());
    virtual ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // --- Image side; window thread. File names are UTF-8 text, on every system. ---

    // Reads an Intel HEX file into the image. False when the file cannot be opened (the reason
    // goes to `openError` when given). Throws CHexFormatError or CFileError when the reading
    // stops part-way. Only a load that completes replaces the image and sets the loaded flag: a
    // failed one leaves image, checksum and flag exactly as they were. `kind`: what the open
    // takes (a window's thread passes EHexInput::RegularFile, which never waits on a FIFO).
    bool LoadHexFile(const std::string& path, std::error_code* openError = nullptr,
                     EHexInput kind = EHexInput::Stream);
    // Takes an image read already (by another downloader, once for many devices) as if a load
    // had completed, without reading any file: IsFileLoaded becomes true; the loaded path and the
    // diagnosis stay empty (they belong to the reading, which happened elsewhere).
    void SetImage(const FirmwareImage& image);
    // Writes the raw 16,384-byte image. False when the file cannot be created (reason to
    // `openError`); throws CFileError when the write fails (the old file, if any, stays whole).
    bool SaveBinFile(const std::string& path, std::error_code* openError = nullptr) const;
    std::uint16_t GetChecksum() const;
    bool IsFileLoaded() const { return m_bFileLoaded; }
    // Absolute path of the file the image came from (empty before the first completed load).
    const std::string& GetLoadedPath() const { return m_strLoadedPath; }
    const FirmwareImage& GetImage() const { return *m_pImage; }
    // What the last completed load ignored or could not trust; replaced together with the image
    // (a failed load keeps the previous one). Empty before the first load.
    const HexDiagnosis& GetDiagnosis() const { return m_diagnosis; }
    // True when the image holds data from the loaded file (some data record stored a byte).
    bool HasFileData() const { return m_diagnosis.HasFileData; }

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
    bool m_bFileLoaded = false;
    std::string m_strLoadedPath;
    HexDiagnosis m_diagnosis;
    CPause& m_pause;
};

}  // namespace bravik
