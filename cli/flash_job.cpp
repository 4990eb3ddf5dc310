// One device's flash on its own thread: load, open (retrying a node whose permissions come
// late), send, and the outcome the commands print and log.
#include "cli/flash_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/commands.h"
#include "cli/device_commands.h"
#include "cli/transfer_error.h"
#include "device/hid_enumeration.h"
#include "download/protocol.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often an open refused for permission is tried again within the grace.
constexpr auto PERMISSION_RETRY = 50ms;

// Open keeps retrying on these two errors only; any other, such as EBUSY, ends the job at the
// first attempt.
bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// Data reports written, from the progress counter (ProgressAfterReport rounds down).
std::uint32_t ReportsFromProgress(std::int32_t progress) {
    if (progress <= 0) return 0;
    // Rounding up undoes the rounding down. If there were 8 reports and PROGRESS_DONE were 100,
    // report index 3 would show as 37, and (37 * 8 + 99) / 100 gives 3 again. The product is taken
    // in 64 bits so that it cannot overflow.
    const auto index =
        (static_cast<std::int64_t>(progress) * DATA_REPORT_COUNT + PROGRESS_DONE - 1) /
        PROGRESS_DONE;
    // An index counts from 0, hence the + 1; at full progress the division already gives
    // DATA_REPORT_COUNT, so the sum is capped there.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(index + 1, DATA_REPORT_COUNT));
}

}  // namespace

// Chosen by Status, not Result: a stopped job (EXIT_INTERRUPTED) falls to the default and reads as
// a download error.
const char* Headline(const FlashOutcome& outcome) {
    switch (outcome.Status) {
        case EXIT_OK:
            return "Download successful!";
        case EXIT_NO_DEVICE:
            return "Can't open device!";
        default:
            return "Download error!";
    }
}

std::string DeviceLabel(const std::string& device, const std::string& port) {
    if (device.empty()) return "the device";
    return port.empty() ? device : device + " " + port;
}

CFlashJob::CFlashJob(std::string hexPath, const FirmwareImage& checked, FlashTarget target,
                     std::chrono::milliseconds permissionGrace)
    : m_strHexPath(std::move(hexPath)),
      m_checked(checked),
      m_target(std::move(target)),
      m_permissionGrace(permissionGrace),
      m_start(Clock::now()) {
    m_outcome.Started = std::chrono::system_clock::now();
    m_outcome.Device = m_target.Path;
    m_outcome.Port = m_target.Port;
    // Started last, because Run reads the members and changes m_outcome, which is filled above
    // without the lock.
    m_thread = std::thread([this] { Run(); });
}

// Destroying a joinable std::thread would terminate the program. No stop is requested here, so
// this blocks until Run returns.
CFlashJob::~CFlashJob() { Wait(); }

void CFlashJob::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

// Open may replace the device's path on the job's thread meanwhile, hence the lock and the
// returned copy.
std::string CFlashJob::GetDevice() const {
    std::lock_guard lock(m_mutex);
    return m_outcome.Device;
}

void CFlashJob::RequestStop() { m_bStopRequested.store(true, std::memory_order_relaxed); }

// Every return follows one call of Finish, made here or, when Open returns false, by Open.
void CFlashJob::Run() {
    std::error_code openError;
    // An exception leaving the thread's function would end the whole program, so a load that
    // throws becomes this job's outcome.
    try {
        if (!m_downloader.LoadHexFile(m_strHexPath, &openError))
            return Finish(
                EXIT_TRANSFER, FlashResult::Error,
                "cannot open " + m_strHexPath + ": " + openError.message() + "; nothing was sent");
    } catch (const std::exception& error) {
        return Finish(EXIT_TRANSFER, FlashResult::Error,
                      std::string(error.what()) + "; nothing was sent");
    }
    // The file is read again here, so its image must still equal the one that was checked before a
    // device is opened.
    if (m_downloader.GetImage() != m_checked)
        return Finish(EXIT_TRANSFER, FlashResult::Refused,
                      m_strHexPath + " changed since it was checked; nothing was sent");

    if (!Open()) return;
    if (m_bStopRequested.load(std::memory_order_relaxed))
        return Finish(EXIT_INTERRUPTED, FlashResult::Error,
                      "stopped before sending; nothing was sent");
    // Set after Open has stored the device; the release pairs with the acquire in IsSending, and
    // the flag is never cleared.
    m_bSending.store(true, std::memory_order_release);
    const bool ok = m_downloader.Download();
    m_outcome.DataReportsWritten = ReportsFromProgress(m_downloader.GetProgress());
    if (ok) {
        m_downloader.CloseDevice();
        return Finish(EXIT_OK, FlashResult::Success, {});
    }
    // The reason is settled before the device is closed, so that closing cannot affect the error
    // it reports.
    std::string reason;
    if (m_downloader.GetOutputReportLength() < MIN_REPORT_LENGTH)
        reason = "the device's output reports are " +
                 std::to_string(m_downloader.GetOutputReportLength()) + " bytes, fewer than the " +
                 std::to_string(MIN_REPORT_LENGTH) + " a report needs; nothing was sent";
    else
        reason = LastTransferError();
    m_downloader.CloseDevice();
    // Only a failed transfer counts as interrupted; one that completed despite a stop request has
    // already returned EXIT_OK.
    Finish(m_bStopRequested.load(std::memory_order_relaxed) ? EXIT_INTERRUPTED : EXIT_TRANSFER,
           FlashResult::Error, reason);
}

// On true the device is open and m_outcome names it; on false Finish has already been called, so
// the caller must only return.
bool CFlashJob::Open() {
    if (m_target.Path.empty()) {
        m_downloader.OpenDevice();
        if (!m_downloader.IsDeviceOpen()) {
            // Say why, so that an operator need not guess: the first present target that failed.
            for (const HidInterfaceInfo& target :
                 EnumerateHidInterfaces(DefaultHidPlatform(), VID_TARGET, PID_TARGET)) {
                if (target.OpenError == 0) continue;
                {
                    // Scoped to end before Finish, which takes the same non-recursive mutex and
                    // would otherwise deadlock.
                    std::lock_guard lock(m_mutex);
                    m_outcome.Device = target.Path;
                    m_outcome.Port = target.Port;
                }
                Finish(EXIT_NO_DEVICE,
                       target.OpenError == EBUSY ? FlashResult::Busy : FlashResult::Error,
                       ExplainOpenFailure(target));
                return false;
            }
            Finish(EXIT_NO_DEVICE, FlashResult::Error,
                   "no " + TargetName() +
                       " device among the HID interfaces (bravik-cli list shows them)");
            return false;
        }
    } else {
        // With no grace the first failure is final; with 200 ms, a node that keeps refusing is
        // tried about five times, 50 ms apart.
        const auto deadline = Clock::now() + m_permissionGrace;
        while (!m_downloader.OpenDevicePath(m_target.Path)) {
            const int error = m_downloader.GetDevice().GetLastOpenError();
            if (IsPermissionError(error) && Clock::now() < deadline &&
                !m_bStopRequested.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(PERMISSION_RETRY);
                continue;
            }
            HidInterfaceInfo info;
            info.Path = m_target.Path;
            info.OpenError = error;
            // Error 0 means the open failed without a system error, which is reported as the path
            // not being a target.
            Finish(EXIT_NO_DEVICE, error == EBUSY ? FlashResult::Busy : FlashResult::Error,
                   error == 0
                       ? m_target.Path + " is not a " + TargetName() + " device; nothing was sent"
                       : ExplainOpenFailure(info));
            return false;
        }
    }
    std::lock_guard lock(m_mutex);
    m_outcome.Device = m_downloader.GetDevice().GetDevicePath();
    // A port given by the caller is kept; the device's own only fills a gap.
    if (m_outcome.Port.empty()) m_outcome.Port = m_downloader.GetDevice().GetPort();
    return true;
}

void CFlashJob::Finish(int status, FlashResult result, std::string reason) {
    {
        std::lock_guard lock(m_mutex);
        m_outcome.Status = status;
        m_outcome.Result = result;
        m_outcome.Reason = std::move(reason);
        m_outcome.Seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    }
    // Must stay last: whoever sees IsDone() true may then read the outcome without the lock.
    m_bDone.store(true, std::memory_order_release);
}

}  // namespace bravik::cli
