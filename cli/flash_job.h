// One device's flash on a thread of its own (open, send, and how it ended), shared by every
// form of download and by watch. The caller's thread follows its progress and may stop it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download/downloader.h"
#include "flashlog/flash_log.h"

namespace bravik::cli {

// Which device a job flashes.
struct FlashTarget {
    std::string Path;  // an interface path; empty: the first target the search finds
    std::string Port;  // where it is plugged, when known (else taken from the device once open)
};

// How one device's flash ended.
struct FlashOutcome {
    int Status = 0;  // EXIT_OK, EXIT_NO_DEVICE, EXIT_TRANSFER, or EXIT_INTERRUPTED when stopped
    FlashResult Result = FlashResult::Error;
    std::string Device;  // the interface's path; empty when the search found none
    std::string Port;
    std::string Reason;  // the line under the headline; empty on success
    std::uint32_t DataReportsWritten = 0;
    bool Incomplete = false;  // stopped or failed after the command report: the device holds
                              // incomplete firmware
    std::chrono::system_clock::time_point Started;
    double Seconds = 0;  // from the start of the job to its end
};

// "Download successful!", "Can't open device!" or "Download error!".
const char* Headline(const FlashOutcome& outcome);
// "<device> <port>" (the port left out when unknown), "the device" when none was found.
std::string DeviceLabel(const std::string& device, const std::string& port);

class CFlashJob {
public:
    // Starts the flash at once on a thread of its own. The job sends `image` (copied: the
    // caller read the file once, and every job sends what was checked; no job opens the file).
    // A device given by path whose node is missing or refuses the open for lack of permission
    // is tried again for `arrivalGrace`: on a real system the node appears after the sysfs
    // entry, and udev sets its permissions after both.
    CFlashJob(const FirmwareImage& image, FlashTarget target,
              std::chrono::milliseconds arrivalGrace = {});
    // Waits for the thread.
    ~CFlashJob();
    CFlashJob(const CFlashJob&) = delete;
    CFlashJob& operator=(const CFlashJob&) = delete;

    // --- Any thread. ---
    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // True once the device is open and the transfer under way (until done).
    bool IsSending() const { return m_bSending.load(std::memory_order_acquire) && !IsDone(); }
    std::int32_t GetProgress() const { return m_downloader.GetProgress(); }
    // The device being written to; meaningful once IsSending() or IsDone().
    std::string GetDevice() const;
    // The transfer stops before its next report (its device then holds incomplete firmware);
    // a job still opening sends nothing.
    void RequestStop();

    // Blocks until the job is done.
    void Wait();
    // Meaningful once IsDone().
    const FlashOutcome& GetOutcome() const { return m_outcome; }

private:
    void Run();
    bool Open();
    void Finish(int status, FlashResult result, std::string reason);

    const FlashTarget m_target;
    const std::chrono::milliseconds m_arrivalGrace;
    const std::chrono::steady_clock::time_point m_start;
    CDownloader m_downloader;
    FlashOutcome m_outcome;
    mutable std::mutex m_mutex;  // m_outcome.Device while running
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bSending{false};
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace bravik::cli
