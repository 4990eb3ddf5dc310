// The download run: the worker's steps and the timer tick, over the front end's CWindowPort.
#include "ui/download_run.h"

#include <system_error>

#include "flash/flash_job.h"
#include "flash/writes_in_progress.h"
#include "ui/messages.h"

namespace bravik {

CDownloadRun::CDownloadRun(CWindowPort& port, CHidPlatform& platform, CPause& pause)
    : m_port(port), m_downloader(platform, pause) {}

CDownloadRun::~CDownloadRun() {
    if (m_worker.joinable()) m_worker.join();
}

bool CDownloadRun::StartRun() {
    if (IsRunActive()) return false;
    // The previous worker has marked its run ended as its last step; collect it.
    if (m_worker.joinable()) m_worker.join();
    m_bRunActive.store(true, std::memory_order_release);
    try {
        m_worker = std::thread(&CDownloadRun::DownloadThreadProc, this);
    } catch (const std::system_error&) {
        // No thread, no run: nothing happens, as when the platform cannot start one.
        m_bRunActive.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool CDownloadRun::LoadHexFile(const std::string& path, std::error_code* openError) {
    // Taken before the reading: a rewrite during it shows as a changed stamp at Download.
    const SFileStamp stamp = StampFile(path);
    // On the window's thread: a FIFO or a device is refused at once, never waited on.
    if (!m_downloader.LoadHexFile(path, openError, EHexInput::RegularFile)) return false;
    m_loadedStamp = stamp;
    m_bFindingsAccepted = false;
    return true;
}

unsigned CDownloadRun::DownloadThreadProc(void* param) {
    auto* run = static_cast<CDownloadRun*>(param);
    run->RunDownload();
    // Last touch of the run's state: the window thread may now change the image or end.
    run->m_bRunActive.store(false, std::memory_order_release);
    return 0;
}

void CDownloadRun::RunDownload() {
    if (!m_downloader.IsFileLoaded()) {
        m_port.ShowMessage(MSG_NO_FILE, EMessageIcon::Error);
        return;
    }
    const auto start = std::chrono::system_clock::now();
    // An erased image from a file that held no firmware is not an update: never send it.
    if (!m_downloader.HasFileData()) {
        RecordRun(start, FlashResult::Refused, MSG_NO_FILE_DATA);
        m_port.SetBarPos(PROGRESS_RANGE_MIN);
        m_port.ShowMessage(MSG_NO_FILE_DATA, EMessageIcon::Error);
        return;
    }
    // The same rule as the command-line tool's: findings stop a flash unless the operator
    // explicitly sends the file anyway. Asked before the device is held.
    const HexDiagnosis& diagnosis = m_downloader.GetDiagnosis();
    if (!diagnosis.IsClean() && !m_bFindingsAccepted) {
        if (!m_port.AskYesNo(DescribeFindingsQuestion(m_downloader.GetLoadedPath(), diagnosis))) {
            RecordRun(start, FlashResult::Refused, MSG_FINDINGS_NOT_SENT);
            m_port.SetBarPos(PROGRESS_RANGE_MIN);
            return;
        }
        m_bFindingsAccepted = true;
    }
    // From the device's open to the transfer's record, whatever would end or stop the program
    // waits; once the program is ending, no transfer begins.
    std::unique_ptr<flash::CWriteHold> hold = flash::TryHoldWrites();
    if (!hold) return;
    m_downloader.OpenDevice();
    if (!m_downloader.IsDeviceOpen()) {
        const OpenFailure& failure = m_downloader.GetOpenFailure();
        const std::string reason = ExplainOpenFailure(failure);
        RecordRun(start,
                  failure.Kind == OpenFailureKind::Busy ? FlashResult::Busy : FlashResult::Error,
                  reason);
        hold.reset();
        // Nothing was sent: the bar no longer shows the previous run's end.
        m_port.SetBarPos(PROGRESS_RANGE_MIN);
        m_port.ShowMessage(std::string(MSG_NO_DEVICE) + "\n" + reason, EMessageIcon::Error);
        return;
    }
    DisableChildWindows();
    m_port.SetBarRange(PROGRESS_RANGE_MIN, PROGRESS_RANGE_MAX);
    m_port.SetBarPos(PROGRESS_RANGE_MIN);
    m_port.StartTimer(DOWNLOAD_TIMER_ID, DOWNLOAD_TIMER_PERIOD);
    const bool result = m_downloader.Download();
    m_port.StopTimer(DOWNLOAD_TIMER_ID);
    // Before the controls come back and the box is shown: full after a success, and where the
    // transfer stopped after a failure, so that the bar never shows a failed write as complete.
    m_port.SetBarPos(result ? PROGRESS_RANGE_MAX : m_downloader.GetProgress());
    RestoreChildWindows();
    if (result) {
        RecordRun(start, FlashResult::Success, {});
        hold.reset();  // the box may wait for the operator as long as it likes
        const CHidDevice& device = m_downloader.GetDevice();
        m_port.ShowMessage(std::string(MSG_SUCCESS) + "\n" +
                               DescribeWrittenDevice(device.GetDevicePath(), device.GetPort()),
                           EMessageIcon::Information);
        // The device is released only once the operator has seen the outcome.
        m_downloader.CloseDevice();
    } else {
        const std::string reason = ExplainTransferFailure(m_downloader.GetTransferFailure());
        RecordRun(start, FlashResult::Error, reason);
        hold.reset();
        // The device stays held: the next run's OpenDevice releases it before searching.
        m_port.ShowMessage(std::string(MSG_ERROR) + "\n" + reason, EMessageIcon::Error);
    }
}

void CDownloadRun::RecordRun(std::chrono::system_clock::time_point start, FlashResult result,
                             std::string reason) {
    if (m_flashLog.empty()) return;
    flash::RecordSource source;
    source.File = m_downloader.GetLoadedPath();
    source.Checksum = m_downloader.GetChecksum();
    // Past the question, a file with findings is only ever sent on the operator's Yes.
    source.Forced = result != FlashResult::Refused && !m_downloader.GetDiagnosis().IsClean();
    source.Mode = flash::MODE_WINDOW;
    flash::FlashOutcome outcome;
    outcome.Started = start;
    // A refusal comes before any device is looked for: an earlier run's failure is not its own.
    if (result != FlashResult::Refused) {
        outcome.Device = m_downloader.IsDeviceOpen() ? m_downloader.GetDevice().GetDevicePath()
                                                     : m_downloader.GetOpenFailure().Device;
        outcome.Port = m_downloader.IsDeviceOpen() ? m_downloader.GetDevice().GetPort() : "";
    }
    outcome.Result = result;
    outcome.Seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    outcome.Reason = std::move(reason);
    // Its error is dropped on purpose: the window shows none, and a record that cannot be kept
    // must not turn a flashed device into a failure.
    flash::CRecordWriter(m_flashLog, std::move(source)).Add(outcome);
}

void CDownloadRun::DisableChildWindows() {
    ClearItemStates();
    for (ChildHandle child : m_port.GetChildWindows()) {
        if (!EnumChildProc(child, this)) break;
    }
}

bool EnumChildProc(ChildHandle child, void* param) {
    static_cast<CDownloadRun*>(param)->SaveAndDisableChild(child);
    return true;
}

void CDownloadRun::SaveAndDisableChild(ChildHandle child) {
    // The state is read before the child is disabled, so the record holds the state from
    // before the run.
    auto record = std::make_unique<_ITEM_STATUS>();
    record->bEnabled = m_port.IsChildEnabled(child);
    record->hWnd = child;
    m_itemStates.push_back(std::move(record));
    if (child != m_port.GetBarChild()) m_port.EnableChild(child, false);
}

void CDownloadRun::RestoreChildWindows() {
    for (const auto& record : m_itemStates) m_port.EnableChild(record->hWnd, record->bEnabled);
    ClearItemStates();
}

void CDownloadRun::ClearItemStates() {
    m_itemStates.clear();
    m_itemStates.shrink_to_fit();
}

void CDownloadRun::OnTimer(unsigned id) {
    if (id == DOWNLOAD_TIMER_ID) m_port.SetBarPos(m_downloader.GetProgress());
}

}  // namespace bravik
