// One device's flash on a thread of its own: open (waiting out a node that is still arriving),
// send the image, and how it ended. Shared by every front end; it never opens a file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "device/hid_platform.h"
#include "download/downloader.h"
#include "download/pause.h"
#include "flashlog/flash_log.h"
#include "image/firmware_image.h"

namespace bravik::flash {

// Which device a job flashes.
struct FlashTarget {
    std::string Path;    // an interface path; empty: the first target the search finds
    std::string Port;    // where it is plugged, when known (else taken from the device once open)
    std::string Serial;  // its USB serial number, when known (else read once the device is open)
    bool operator==(const FlashTarget&) const = default;
};

// How one device's flash ended.
struct FlashOutcome {
    // Success; Error (the transfer failed, or the device could not be opened); Busy (another
    // program writes to it); Refused (the path is no target or no device node: nothing sent).
    FlashResult Result = FlashResult::Error;
    bool Opened = false;   // the device was opened: a failure is then the transfer's
    bool Stopped = false;  // RequestStop ended it (before or during the transfer)
    std::string Device;    // the interface's path; empty when the search found none
    std::string Port;
    std::string Serial;  // the device's USB serial number; empty when it has none or none opened
    std::string Reason;  // the line under the headline; empty on success
    std::uint32_t DataReportsWritten = 0;
    bool Incomplete = false;  // failed or stopped after the command report: the device holds
                              // incomplete firmware
    std::chrono::system_clock::time_point Started;
    double Seconds = 0;  // from the start of the job to its end
};

// "Download successful!"; "Can't open device!" for a device never opened; else "Download error!".
const char* Headline(const FlashOutcome& outcome);
// "<device> <port>" (the port left out when unknown), "the device" when none was found.
std::string DeviceLabel(const std::string& device, const std::string& port);

// The seams a job runs on; tests give their own platform and clock.
struct JobSeams {
    CHidPlatform* Platform = &DefaultHidPlatform();
    CPause* Pause = &DefaultPause();
};

class CFlashJob {
public:
    // Starts at once on a thread of its own and sends `image` (copied). A device given by path
    // whose node is missing or refuses the open for lack of permission is tried again for
    // `arrivalGrace` (a node appears after its sysfs entry, and udev sets its permissions after).
    CFlashJob(const FirmwareImage& image, FlashTarget target,
              std::chrono::milliseconds arrivalGrace = {}, JobSeams seams = {});
    ~CFlashJob();  // waits for the thread
    CFlashJob(const CFlashJob&) = delete;
    CFlashJob& operator=(const CFlashJob&) = delete;

    // --- Any thread. ---
    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // The device is open and the transfer under way (until done).
    bool IsSending() const { return m_bSending.load(std::memory_order_acquire) && !IsDone(); }
    std::int32_t GetProgress() const { return m_downloader.GetProgress(); }  // 0..PROGRESS_DONE
    std::string GetDevice() const;  // meaningful once IsSending() or IsDone()
    const FlashTarget& GetTarget() const { return m_target; }
    // The transfer stops before its next report; a job still opening sends nothing.
    void RequestStop();
    void Wait();
    const FlashOutcome& GetOutcome() const { return m_outcome; }  // meaningful once IsDone()

private:
    void Run();
    bool Open();
    void End(FlashResult result, std::string reason, bool stopped = false);

    const FlashTarget m_target;
    const std::chrono::milliseconds m_arrivalGrace;
    const std::chrono::steady_clock::time_point m_start;
    CHidPlatform& m_platform;
    CDownloader m_downloader;
    FlashOutcome m_outcome;
    mutable std::mutex m_mutex;  // m_outcome.Device while running
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bSending{false};
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace bravik::flash
