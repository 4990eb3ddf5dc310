// One device's flash on its own thread: open (retrying a node that is not there or not open to
// this user yet), send, and how it ended.
#include "flash/flash_job.h"

#include "download/failure.h"
#include "flash/texts.h"

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often an open of a node not there or not accessible yet is tried again within the grace.
constexpr auto ARRIVAL_RETRY = 50ms;

// A node still arriving: missing (the sysfs entry comes first) or not yet open to this user.
bool MayStillArrive(OpenFailureKind kind) {
    return kind == OpenFailureKind::NoDevice || kind == OpenFailureKind::PermissionDenied;
}

FlashResult ResultOfOpen(OpenFailureKind kind) {
    switch (kind) {
        case OpenFailureKind::Busy:
            return FlashResult::Busy;
        case OpenFailureKind::NotTarget:
        case OpenFailureKind::NotDeviceNode:
            return FlashResult::Refused;
        default:
            return FlashResult::Error;
    }
}

}  // namespace

const char* Headline(const FlashOutcome& outcome) {
    if (outcome.Result == FlashResult::Success) return MSG_SUCCESS;
    return outcome.Opened ? MSG_ERROR : MSG_NO_DEVICE;
}

std::string DeviceLabel(const std::string& device, const std::string& port) {
    if (device.empty()) return "the device";
    return port.empty() ? device : device + " " + port;
}

CFlashJob::CFlashJob(const FirmwareImage& image, FlashTarget target,
                     std::chrono::milliseconds arrivalGrace, JobSeams seams)
    : m_target(std::move(target)),
      m_arrivalGrace(arrivalGrace),
      m_start(Clock::now()),
      m_platform(*seams.Platform),
      m_downloader(*seams.Platform, *seams.Pause) {
    m_downloader.SetImage(image);
    m_outcome.Started = std::chrono::system_clock::now();
    m_outcome.Device = m_target.Path;
    m_outcome.Port = m_target.Port;
    m_outcome.Serial = m_target.Serial;
    m_thread = std::thread([this] { Run(); });
}

CFlashJob::~CFlashJob() { Wait(); }

void CFlashJob::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

std::string CFlashJob::GetDevice() const {
    std::lock_guard lock(m_mutex);
    return m_outcome.Device;
}

void CFlashJob::RequestStop() {
    // Opening clears the downloader's own request: the job's flag covers a stop asked for
    // before the device is open, the downloader's one asked for during the transfer.
    m_bStopRequested.store(true, std::memory_order_relaxed);
    m_downloader.RequestStop();
}

void CFlashJob::Run() {
    if (!Open()) return;
    if (m_bStopRequested.load(std::memory_order_relaxed)) {
        m_downloader.CloseDevice();
        return End(FlashResult::Error, REASON_STOPPED_BEFORE_SENDING, true);
    }
    m_bSending.store(true, std::memory_order_release);
    // A stop asked for before this point is caught above; one asked for from now on reaches
    // the transfer through the downloader.
    const bool ok = m_downloader.Download();
    m_downloader.CloseDevice();
    if (ok) return End(FlashResult::Success, {});
    const TransferFailure& failure = m_downloader.GetTransferFailure();
    m_outcome.DataReportsWritten = failure.DataReportsWritten;
    m_outcome.Incomplete = failure.Kind == TransferFailureKind::WriteFailed ||
                           failure.Kind == TransferFailureKind::TimedOut ||
                           failure.Kind == TransferFailureKind::Stopped;
    End(FlashResult::Error, ExplainTransferFailure(failure),
        failure.Kind == TransferFailureKind::Stopped);
}

bool CFlashJob::Open() {
    if (m_target.Path.empty()) {
        m_downloader.OpenDevice();
    } else {
        // A device that has just been plugged in shows its sysfs entry first; its node follows,
        // and the node refuses the open until udev has set its permissions.
        const auto deadline = Clock::now() + m_arrivalGrace;
        while (!m_downloader.OpenDevicePath(m_target.Path) &&
               MayStillArrive(m_downloader.GetOpenFailure().Kind) && Clock::now() < deadline &&
               !m_bStopRequested.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(ARRIVAL_RETRY);
    }
    if (!m_downloader.IsDeviceOpen()) {
        const OpenFailure& failure = m_downloader.GetOpenFailure();
        if (!failure.Device.empty()) {
            std::lock_guard lock(m_mutex);
            m_outcome.Device = failure.Device;
        }
        End(ResultOfOpen(failure.Kind), ExplainOpenFailure(failure));
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_outcome.Opened = true;
    m_outcome.Device = m_downloader.GetDevice().GetDevicePath();
    if (m_outcome.Port.empty()) m_outcome.Port = m_downloader.GetDevice().GetPort();
    // A device the search found (or a path given without a listing) is described only now.
    if (m_outcome.Serial.empty())
        m_outcome.Serial = m_platform.DescribePath(m_outcome.Device).SerialNumber;
    return true;
}

void CFlashJob::End(FlashResult result, std::string reason, bool stopped) {
    {
        std::lock_guard lock(m_mutex);
        m_outcome.Result = result;
        m_outcome.Stopped = stopped;
        m_outcome.Reason = std::move(reason);
        m_outcome.Seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    }
    m_bDone.store(true, std::memory_order_release);
}

}  // namespace bravik::flash
