// The download run: the engine's check before a flash, the flash as a one-device session, and
// what the window shows of both, over the front end's CWindowPort.
#include "ui/download_run.h"

#include <optional>
#include <system_error>

#include "flash/record_writer.h"
#include "flash/session.h"
#include "flash/writes_in_progress.h"
#include "ui/messages.h"
#include "ui/texts.h"

namespace bravik {
namespace {

const FirmwareImage& ErasedImage() {
    static const FirmwareImage erased = [] {
        FirmwareImage image;
        image.fill(ERASED_BYTE);
        return image;
    }();
    return erased;
}

}  // namespace

// What the run needs of its session: the one job's outcome and where its transfer stood.
class CDownloadRun::CSessionView final : public flash::CSessionObserver {
public:
    void OnJobFinished(const flash::JobView& job, const flash::FlashOutcome& outcome) override {
        m_outcome = outcome;
        m_nProgress = job.Progress;
    }

    std::optional<flash::FlashOutcome> m_outcome;
    std::int32_t m_nProgress = 0;
};

CDownloadRun::CDownloadRun(CWindowPort& port, flash::JobSeams seams)
    : m_port(port), m_seams(seams) {}

CDownloadRun::~CDownloadRun() {
    if (m_worker.joinable()) m_worker.join();
}

bool CDownloadRun::StartRun() {
    if (IsRunActive()) return false;
    // The previous worker has marked its run ended as its last step; collect it.
    if (m_worker.joinable()) m_worker.join();
    m_bRunActive.store(true, std::memory_order_release);
    try {
        m_worker = std::thread([this] {
            (void)RunDownload();
            // Last touch of the run's state: the window thread may now load or end.
            m_bRunActive.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread, no run: nothing happens, as when the platform cannot start one.
        m_bRunActive.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool CDownloadRun::LoadHexFile(const std::string& path, std::error_code* openError) {
    // On the window's thread: a FIFO or a device is refused at once, never waited on.
    std::optional<flash::CLoadedFirmware> loaded = flash::CLoadedFirmware::Read(
        path, openError, EHexInput::RegularFile, m_keys ? &*m_keys : nullptr);
    if (!loaded) return false;
    loaded->SetPin(m_firmware.GetPin());
    m_firmware = std::move(*loaded);
    m_bFindingsAccepted = false;
    m_bUnsignedAccepted = false;
    return true;
}

std::string CDownloadRun::GetSignatureLine() const {
    return m_firmware.IsLoaded() ? DescribeSignature(m_firmware.GetSignature()) : std::string();
}

const FirmwareImage& CDownloadRun::GetImage() const {
    return m_firmware.IsLoaded() ? m_firmware.GetImage() : ErasedImage();
}

void CDownloadRun::SetPin(flash::FirmwarePin pin) { m_firmware.SetPin(std::move(pin)); }

void CDownloadRun::StopWrites() {
    std::lock_guard lock(m_sessionMutex);
    m_bStopAsked = true;
    if (m_pSession) m_pSession->StopWrites();
}

flash::FlashCheck CDownloadRun::RunDownload() {
    const auto consent = [this] {
        flash::FlashConsent given;
        given.Findings = m_bFindingsAccepted;
        given.Unsigned = m_bUnsignedAccepted;
        return given;
    };
    flash::FlashCheck check = m_firmware.Check(consent(), m_firmware.HasChangedOnDisk());
    // Asked before any device is looked for, one question for each cause; each answer is the
    // operator's consent, and the file is examined again after it, since the operator may take
    // a while.
    if (check.Refusal == flash::FlashRefusal::Findings &&
        m_port.AskYesNo(
            DescribeFindingsQuestion(m_firmware.GetFile(), m_firmware.GetDiagnosis()))) {
        m_bFindingsAccepted = true;
        check = m_firmware.Check(consent(), m_firmware.HasChangedOnDisk());
    }
    if (check.Refusal == flash::FlashRefusal::Signature &&
        m_port.AskYesNo(
            DescribeSignatureQuestion(m_firmware.GetFile(), m_firmware.GetSignature()))) {
        m_bUnsignedAccepted = true;
        check = m_firmware.Check(consent(), m_firmware.HasChangedOnDisk());
    }
    if (check.Allowed())
        Flash(check);
    else
        Refuse(check);
    return check;
}

void CDownloadRun::Refuse(const flash::FlashCheck& check) {
    if (!check.Recorded()) {
        // Nothing loaded: nothing to name, nothing sent before, the bar stays as it is.
        m_port.ShowMessage(check.Reason, EMessageIcon::Error);
        return;
    }
    // Its error is dropped on purpose: the window shows none, and nothing was sent. Started now,
    // after any question: the operator's thinking is no flash's time.
    flash::CRecordWriter(m_flashLog, m_firmware.Source(flash::MODE_WINDOW, check))
        .AddRefusal(check, std::chrono::system_clock::now());
    // Nothing was sent: the bar no longer shows the previous run's end.
    m_port.SetBarPos(PROGRESS_RANGE_MIN);
    // After the operator's No, the answer was the box.
    if (check.Refusal != flash::FlashRefusal::Findings &&
        check.Refusal != flash::FlashRefusal::Signature)
        m_port.ShowMessage(check.Reason, EMessageIcon::Error);
}

void CDownloadRun::Flash(const flash::FlashCheck& check) {
    // From here to the record, whatever would end or stop the program waits; once the program
    // is ending, nothing is sent.
    std::unique_ptr<flash::CWriteHold> hold = flash::TryHoldWrites();
    if (!hold) return;
    flash::CRecordWriter records(m_flashLog, m_firmware.Source(flash::MODE_WINDOW, check));
    flash::SessionSeams seams;
    seams.Job = m_seams;
    CSessionView view;
    // Once, no path: the first target the search finds, as `bravik-cli download` takes it.
    flash::CFlashSession session(m_firmware.GetImage(), {}, records, view, seams);

    m_port.SetBusy(true);
    m_port.SetBarRange(PROGRESS_RANGE_MIN, PROGRESS_RANGE_MAX);
    m_port.SetBarPos(PROGRESS_RANGE_MIN);
    {
        std::lock_guard lock(m_sessionMutex);
        m_pSession = &session;
        if (m_bStopAsked) session.StopWrites();
    }
    m_port.StartTimer(DOWNLOAD_TIMER_ID, DOWNLOAD_TIMER_PERIOD);
    (void)session.Run();  // returns once the record is written
    m_port.StopTimer(DOWNLOAD_TIMER_ID);
    {
        std::lock_guard lock(m_sessionMutex);
        m_pSession = nullptr;
    }
    flash::FlashOutcome outcome;
    if (view.m_outcome) outcome = *view.m_outcome;
    const bool success = outcome.Result == FlashResult::Success;
    // Before the controls come back and the box is shown: full after a success, and where the
    // transfer stopped after a failure, so that the bar never shows a failed write as complete.
    m_port.SetBarPos(success ? PROGRESS_RANGE_MAX : view.m_nProgress);
    m_port.SetBusy(false);
    hold.reset();  // the box may wait for the operator as long as it likes
    if (success)
        m_port.ShowMessage(
            std::string(MSG_SUCCESS) + "\n" + DescribeWrittenDevice(outcome.Device, outcome.Port),
            EMessageIcon::Information);
    else
        m_port.ShowMessage(std::string(flash::Headline(outcome)) + "\n" + outcome.Reason,
                           EMessageIcon::Error);
}

void CDownloadRun::OnTimer(unsigned id) {
    if (id != DOWNLOAD_TIMER_ID) return;
    std::lock_guard lock(m_sessionMutex);
    if (!m_pSession) return;
    for (const flash::JobView& job : m_pSession->Jobs()) m_port.SetBarPos(job.Progress);
}

}  // namespace bravik
