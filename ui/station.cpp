// CStation: the firmware loaded once, the session on a worker thread, and what the windows show,
// kept under one mutex as the session's events arrive.
#include "ui/station.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "download/protocol.h"
#include "encoding/utf8_path.h"
#include "i18n/translate.h"
#include "image/firmware_image.h"
#include "ui/messages.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

inline constexpr const char* STATION_MODE = flash::MODE_STATION;
// What starts the station's lines on stderr: the window program's name.
inline constexpr const char* STDERR_PREFIX = "bravik: ";

// "HH:MM:SS" of a local ISO 8601 time ("2026-12-15T09:30:00.123+01:00").
std::string ClockTime(std::chrono::system_clock::time_point time) {
    const std::string full = FormatLocalTime(time);
    const std::size_t at = full.find('T');
    return at == std::string::npos ? full : full.substr(at + 1, 8);
}

std::vector<std::string> FindingLines(const HexDiagnosis& diagnosis) {
    std::vector<std::string> lines;
    for (const HexFinding& finding : diagnosis.Findings) {
        lines.push_back(
            finding.LineNumber == 0
                ? finding.Text
                : FillText(FINDING_ON_LINE, {std::to_string(finding.LineNumber), finding.Text}));
    }
    return lines;
}

// The list's line of a record, and the log's error when it did not take it.
StationRecordLine RecordLine(const flash::WrittenRecord& written) {
    const FlashRecord& record = written.Record;
    StationRecordLine line;
    line.Time = ClockTime(record.Time);
    line.Port = !record.Port.empty() ? record.Port : record.Device;
    line.Result = std::string(FlashResultName(record.Result));
    line.Checksum = FormatChecksum(record.Checksum);
    if (written.Error) {
        line.Unwritten = true;
        line.Error = written.Error.message();
    }
    return line;
}

// A line on stderr, for what no window shows any more.
void PrintError(const std::string& line) {
    std::fputs((std::string(STDERR_PREFIX) + line + '\n').c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

CStation::CStation(flash::SessionSeams seams)
    : m_seams(std::move(seams)), m_log(DefaultFlashLogPath()) {
    StartWatch();
}

void CStation::StartWatch() {
    m_pWatch = std::make_unique<flash::CTargetWatch>(
        [this](const std::vector<flash::PresentTarget>& present) { FollowListing(present); },
        *m_seams.Job.Platform, m_seams.MakeArrivals);
}

CStation::~CStation() {
    m_pWatch.reset();
    if (m_pSession) m_pSession->Finish();
    if (m_worker.joinable()) m_worker.join();
    // The program's end. A record the log still refuses is no longer shown anywhere: it goes to
    // stderr (a terminal, a service's journal), with why, so that it is not lost.
    m_recordQueue.GiveUp();
    std::string warned;
    for (;;) {
        for (const flash::QueuedRecord& queued : m_recordQueue.TakeWritten()) {
            if (!queued.Written.Error) continue;
            const std::string reason =
                FillText(i18n::Tr(STATION_LOG_NOT_WRITTEN),
                         {Utf8FromPath(m_log), i18n::Tr(queued.Written.Error.message())});
            if (reason != warned) PrintError(FillText(i18n::Tr(STATION_LOG_WARNING), {reason}));
            warned = reason;
            PrintError(FillText(i18n::Tr(STATION_UNLOGGED_RECORD),
                                {FormatFlashRecord(queued.Written.Record)}));
        }
        if (m_recordQueue.Empty()) break;
        m_recordQueue.Wait(std::chrono::milliseconds(50));
    }
}

bool CStation::Load(const std::string& hexPath) {
    m_strHexPath = hexPath;
    m_bStartWhenChecked = false;
    ++m_nLoads;  // a check begun before is of the file as it was: its result is dropped
    // On the window's thread, but never waiting: a FIFO or a device is refused at once.
    return TakeReading(ReadStationFile(hexPath, m_pKeys.get()), false);
}

void CStation::SetKeyRing(flash::KeyRing keys) {
    m_pKeys = std::make_shared<const flash::KeyRing>(std::move(keys));
}

bool CStation::TakeReading(SFileReading reading, bool checked) {
    m_nextFileCheck = std::chrono::steady_clock::now() + STATION_FILE_CHECK_PERIOD;
    if (!reading.Firmware) {
        // Nothing to send while the file cannot be read; the check keeps looking for it.
        const bool news = !checked || m_bLoaded || reading.Failure != m_strFileFailure;
        if (checked && m_bLoaded) Stop();
        m_bLoaded = false;
        m_strFileFailure = std::move(reading.Failure);
        if (news) SetStatus(m_strFileFailure, true);
        return false;
    }
    const bool wasLoaded = m_bLoaded;
    const bool same = m_firmware.SameContents(*reading.Firmware);
    m_bLoaded = true;
    m_strFileFailure.clear();
    // The same contents keep their new stamp: `touch` is no change.
    m_firmware = std::move(*reading.Firmware);
    m_firmware.SetPin(Pin());
    if (checked && wasLoaded && same) return true;
    // A file back as it was (gone a while, or swapped and swapped back) is what was loaded.
    if (!checked || same) {
        if (!same) m_bNewFirmware = true;
        SayReadiness();
        return true;
    }
    const bool wasAccepting = View().Started;
    Stop();
    m_bNewFirmware = true;
    SetStatus(wasAccepting ? STATION_FILE_CHANGED : STATION_FILE_RELOADED, true);
    return true;
}

void CStation::BeginCheck() {
    if (m_strHexPath.empty() || m_check.Running()) return;
    if (m_check.Begin(m_strHexPath, m_nLoads, m_pKeys))
        m_nextFileCheck = std::chrono::steady_clock::now() + STATION_FILE_CHECK_PERIOD;
}

void CStation::LockExpected(std::uint16_t checksum) {
    m_pinSource = EPinSource::None;  // so that SetExpected takes it
    SetExpected(checksum);
    m_pinSource = EPinSource::CommandLine;
}

void CStation::LockExpectedSha256(std::string sha256) {
    m_expected.reset();
    m_strExpectedSha256 = std::move(sha256);
    m_pinSource = EPinSource::CommandLine;
    m_firmware.SetPin(Pin());
}

bool CStation::SetExpected(std::optional<std::uint16_t> checksum, std::string sha256) {
    if (m_pinSource == EPinSource::CommandLine)
        return sha256 == m_strExpectedSha256 && checksum == m_expected;
    m_expected = checksum;
    m_strExpectedSha256 = std::move(sha256);
    m_pinSource = checksum || !m_strExpectedSha256.empty() ? EPinSource::Window : EPinSource::None;
    m_firmware.SetPin(Pin());
    // A pin typed while started applies at once: a firmware that is not the approved one stops.
    if (const flash::FlashCheck check = Check();
        m_bRunning && m_pSession && check.Refusal == flash::FlashRefusal::PinNotMet) {
        Stop();
        SetStatus(StatusOf(check), true);
    }
    return true;
}

flash::FirmwarePin CStation::Pin() const {
    return {m_expected, PinSourceName(m_pinSource), m_strExpectedSha256};
}

void CStation::SetTarget(unsigned count) { m_nTarget = count; }

void CStation::SetLogPath(const std::string& log) {
    m_log = log.empty() ? DefaultFlashLogPath() : PathFromUtf8(log);
}

flash::FlashCheck CStation::Check(bool changed) const {
    // Nothing to send while the file cannot be read: the firmware read before is not it.
    if (!m_bLoaded) return flash::CLoadedFirmware().Check(false);
    return m_firmware.Check(false /*a station never sends a file with findings*/, changed);
}

void CStation::SayReadiness() {
    const flash::FlashCheck check = Check();
    if (check.Refusal == flash::FlashRefusal::NoFile && m_strFileFailure.empty()) {
        SetStatus({}, false);  // no file named yet: the windows say how to choose one
        return;
    }
    SetStatus(check.Allowed() ? STATION_READY : StatusOf(check), !check.Allowed());
}

bool CStation::IsStarted() const {
    std::lock_guard lock(m_mutex);
    return m_bAccepting;
}

std::string CStation::StatusOf(const flash::FlashCheck& check) const {
    // A file that went away (or cannot be read any more) says why, not that none was chosen.
    if (check.Refusal == flash::FlashRefusal::NoFile && !m_strFileFailure.empty())
        return m_strFileFailure;
    return check.Reason;
}

void CStation::Refuse(const flash::FlashCheck& check, const flash::CLoadedFirmware& firmware) {
    m_lastCheck = check;
    if (check.Recorded()) {
        // The line keeps a record of every firmware it refused to send, and why, behind any
        // record still waiting for the log. Its first try is waited for (a log's lock wait at
        // most), so that its line shows with the refusal.
        flash::CRecordWriter records(m_log, firmware.Source(STATION_MODE, check));
        m_recordQueue.Add(records, records.MakeRefusal(check, std::chrono::system_clock::now()), 0);
        while (!m_bRunning) {
            TakeRecordLines();
            if (m_recordQueue.Settled()) break;
            m_recordQueue.Wait(std::chrono::milliseconds(50));
        }
    }
    SetStatus(StatusOf(check), true);
}

bool CStation::Start() {
    if (IsStarted()) return false;
    // A session stopped while nothing is written ends within a tick: Start waits for it (as
    // closing does), so that a Stop and a Start follow each other at once.
    if (!EndIdleSession()) {
        SetStatus(STATION_STILL_FINISHING, true);
        return false;
    }
    // What is sent is what the operator sees: a file whose stamp changed since its reading is
    // read again first, on the check's thread (here only its stamp is taken, which never waits
    // on a FIFO); Tick starts once that reading found the same contents.
    if (m_bLoaded && StampFile(m_strHexPath) != m_firmware.GetStamp()) {
        m_bStartWhenChecked = true;
        if (!m_check.Running()) BeginCheck();
        SetStatus(STATION_CHECKING_FILE, false);
        return false;
    }
    const flash::FlashCheck check = Check();
    if (!check.Allowed()) {
        Refuse(check, m_firmware);
        return false;
    }
    m_lastCheck = check;

    m_pSessionImage = std::make_unique<FirmwareImage>(m_firmware.GetImage());
    m_pRecords =
        std::make_unique<flash::CRecordWriter>(m_log, m_firmware.Source(STATION_MODE, check));
    const std::error_code logState = m_pRecords->Check();
    flash::SessionPlan plan;
    plan.Mode = flash::SessionPlan::Kind::EachPlug;
    plan.SuccessLimit = m_nTarget;
    // A board still in its socket since an earlier start of this firmware is not written again;
    // another firmware is written to every board.
    if (!m_bNewFirmware) plan.Flashed = m_summary.Flashed;
    m_bNewFirmware = false;
    {
        // The rows stay: each shows its socket's last result until the session writes it again.
        std::lock_guard lock(m_mutex);
        m_nShownTarget = m_nTarget;
        m_bAccepting = true;
        m_bWriting = false;
    }
    // From now on the session lists the targets (its OnPresent and OnGone keep the rows) and
    // counts the flashes: one listing and one count, the watch's listing only while none runs.
    m_pWatch.reset();
    flash::CSessionObserver& observer = *this;
    m_pSession = std::make_unique<flash::CFlashSession>(*m_pSessionImage, plan, *m_pRecords,
                                                        observer, m_seams, &m_recordQueue);
    m_summary = {};
    m_bRunning = true;
    try {
        m_worker = std::thread([this] {
            try {
                m_summary = m_pSession->Run();
            } catch (const std::exception& error) {
                // The loop itself failed (no thread for a job...): the station stops and says so.
                m_summary.End = flash::SessionEnd::Finished;
                m_summary.Reason = FillText(STATION_NOT_STARTED, {error.what()});
            }
            m_pWriteHold.reset();  // a loop that failed while writing said no OnWriting(false)
            m_bRunning = false;
        });
    } catch (const std::system_error& error) {
        m_bRunning = false;
        m_pSession.reset();
        {
            std::lock_guard lock(m_mutex);
            m_bAccepting = false;
            m_strStatus = FillText(STATION_NOT_STARTED, {error.what()});
            m_bStatusIsError = true;
        }
        FollowAgain();
        return false;
    }
    if (logState)
        SetStatus(FillText(STATION_LOG_UNUSABLE, {logState.message()}), true);
    else
        SetStatus(STATION_STARTED, false);
    return true;
}

void CStation::Stop() {
    m_bStartWhenChecked = false;
    if (!m_pSession || !m_bRunning) return;
    m_pSession->Finish();
    {
        std::lock_guard lock(m_mutex);
        if (!m_bAccepting) return;
        m_bAccepting = false;
    }
    SetStatus(STATION_STOPPED, false);
}

void CStation::StopWrites() {
    Stop();
    if (m_pSession && m_bRunning) m_pSession->StopWrites();
}

bool CStation::RequestClose() {
    if (EndIdleSession()) return true;
    SetStatus(STATION_CLOSE_REFUSED, true);
    return false;
}

bool CStation::EndIdleSession() {
    ReapSession();
    if (!m_bRunning) return true;
    if (View().Writing) return false;
    // Nothing is written: the loop ends within a tick (a device plugged just now is still
    // flashed to its end, as a Stop would let it).
    m_pSession->Finish();
    m_worker.join();
    ReapSession();
    return true;
}

void CStation::Tick() {
    ReapSession();
    if (!m_bRunning) TakeRecordLines();
    // The check's result, if it has come; a check that has not answered (a FIFO nobody writes,
    // a disk that hangs) is never waited for.
    if (auto result = m_check.Take(); result && result->Tag == m_nLoads) {
        const bool startAsked = std::exchange(m_bStartWhenChecked, false);
        const bool wasLoaded = m_bLoaded;
        const bool same =
            result->Reading.Firmware && m_firmware.SameContents(*result->Reading.Firmware);
        // A Start asked of the file as it was loaded, which no longer reads so, is refused (and
        // recorded) as the firmware the operator saw; the file is then shown as it is now.
        std::optional<flash::CLoadedFirmware> asked;
        if (startAsked && wasLoaded && !same) asked = m_firmware;
        TakeReading(std::move(result->Reading), true);
        if (startAsked && wasLoaded && same && m_bLoaded) Start();
        if (asked) Refuse(asked->Check(false, true), *asked);
    }
    if (m_check.Running() || m_strHexPath.empty()) return;
    if (m_bStartWhenChecked || std::chrono::steady_clock::now() >= m_nextFileCheck) BeginCheck();
}

void CStation::ReapSession() {
    if (!m_worker.joinable() || m_bRunning) return;
    m_worker.join();
    // Its counts stay shown until the next start.
    m_nPassed = m_pSession->Succeeded();
    m_nFailed = m_pSession->Failed();
    m_nFailuresBefore += m_nFailed;
    m_pSession.reset();
    m_pRecords.reset();
    m_pSessionImage.reset();
    {
        std::lock_guard lock(m_mutex);
        const bool wasAccepting = m_bAccepting;
        m_bAccepting = false;
        m_bWriting = false;
        if (m_summary.End == flash::SessionEnd::LimitReached) {
            m_strStatus = FillText(STATION_TARGET_REACHED,
                                   {std::to_string(m_nPassed), std::to_string(m_nShownTarget)});
            m_bStatusIsError = false;
        } else if (!m_summary.Reason.empty() && wasAccepting) {
            m_strStatus = m_summary.Reason;
            m_bStatusIsError = true;
        }
    }
    FollowAgain();
}

void CStation::FollowAgain() {
    try {
        StartWatch();
    } catch (const std::system_error&) {
        // Deliberately left: without a thread for the watch, the rows stay as they are until
        // the next start lists the targets again.
    }
}

StationView CStation::View() const {
    // Asked before the mutex is taken: the session may hold its own lock while it reports.
    std::vector<flash::JobView> jobs;
    if (m_pSession) jobs = m_pSession->Jobs();

    StationView view;
    view.FileName = m_strHexPath;
    view.Loaded = m_bLoaded;
    if (m_bLoaded) {
        view.Checksum = FormatChecksum(m_firmware.GetChecksum());
        view.Findings = FindingLines(m_firmware.GetDiagnosis());
        view.FindingCount = m_firmware.GetDiagnosis().FindingCount;
        view.FileSha256 = m_firmware.GetFileSha256();
        view.Signature = DescribeSignatureState(m_firmware.GetSignature());
    }
    if (m_expected) view.Expected = FormatChecksum(*m_expected);
    if (!m_strExpectedSha256.empty()) view.Expected = m_strExpectedSha256;
    view.ExpectedLocked = m_pinSource == EPinSource::CommandLine;
    view.LogPath = Utf8FromPath(m_log);
    const flash::LogBacklog backlog = m_recordQueue.Backlog();
    if (backlog.Count != 0) {
        view.RecordsWaiting = backlog.Count;
        view.RecordsWaitReason = backlog.Error.message();
    }
    // The records waiting for the log are the newest, shown as not written (yet), with why.
    for (FlashRecord& record : m_recordQueue.WaitingRecords(STATION_RECORDS_KEPT))
        view.Records.push_back(RecordLine({std::move(record), backlog.Error}));

    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    view.Started = m_bAccepting;
    view.Writing = m_bWriting || std::any_of(jobs.begin(), jobs.end(),
                                             [](const flash::JobView& job) { return !job.Done; });
    // The running session's counts (a flash counts once it has ended), else the last one's.
    view.Passed = m_pSession ? m_pSession->Succeeded() : m_nPassed;
    view.Failed = m_pSession ? m_pSession->Failed() : m_nFailed;
    view.Total = view.Passed + view.Failed;
    view.Target = m_bRunning ? m_nShownTarget : m_nTarget;
    view.Rows.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        StationRow shown = row.Shown;
        if (shown.State == StationRowState::Writing) {
            for (const flash::JobView& job : jobs) {
                if (job.Target.Path == shown.Node && !job.Done) shown.Progress = job.Progress;
            }
            shown.Seconds = std::chrono::duration<double>(now - row.Begun).count();
        }
        view.Rows.push_back(std::move(shown));
    }
    view.Records.insert(view.Records.end(), m_records.begin(), m_records.end());
    if (view.Records.size() > STATION_RECORDS_KEPT) view.Records.resize(STATION_RECORDS_KEPT);
    view.Status = m_strStatus;
    view.StatusIsError = m_bStatusIsError;
    view.FailureCount = m_nFailuresBefore + (m_pSession ? m_pSession->Failed() : 0);
    return view;
}

void CStation::TakeRecordLines() {
    const std::vector<flash::QueuedRecord> taken = m_recordQueue.TakeWritten();
    if (taken.empty()) return;
    std::lock_guard lock(m_mutex);
    for (const flash::QueuedRecord& queued : taken) AddRecordLine(queued.Written);
}

void CStation::SetStatus(std::string status, bool isError) {
    std::lock_guard lock(m_mutex);
    m_strStatus = std::move(status);
    m_bStatusIsError = isError;
}

CStation::Row& CStation::RowFor(const std::string& path, const std::string& port,
                                const std::string& serial) {
    auto found = std::find_if(m_rows.begin(), m_rows.end(),
                              [&](const Row& row) { return row.Shown.Node == path; });
    if (found != m_rows.end()) {
        if (!serial.empty()) found->Shown.Serial = serial;
        return *found;
    }
    Row row;
    row.Shown.Node = path;
    row.Shown.Serial = serial;
    row.Shown.Port = port.empty() ? path : port;
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

void CStation::AddRecordLine(const flash::WrittenRecord& written) {
    StationRecordLine line = RecordLine(written);
    if (line.Unwritten) {
        // The front end decides what a refused record means: here the operator must see it.
        m_strStatus = FillText(STATION_LOG_UNWRITTEN, {line.Error});
        m_bStatusIsError = true;
    }
    m_records.insert(m_records.begin(), std::move(line));
    if (m_records.size() > STATION_RECORDS_KEPT) m_records.resize(STATION_RECORDS_KEPT);
}

void CStation::OnPresent(const std::vector<flash::PresentTarget>& present) {
    // The session's first listing also drops the rows of what went between the watch's last
    // listing and this one.
    FollowListing(present);
}

void CStation::FollowListing(const std::vector<flash::PresentTarget>& present) {
    std::lock_guard lock(m_mutex);
    for (const flash::PresentTarget& target : present)
        RowFor(target.Path, target.Port, target.Serial).Gone = false;
    std::erase_if(m_rows, [&](Row& row) {
        const bool there = std::any_of(present.begin(), present.end(),
                                       [&](const auto& t) { return t.Path == row.Shown.Node; });
        if (there) return false;
        if (row.Shown.State != StationRowState::Writing) return true;
        row.Gone = true;  // goes once its job has ended
        return false;
    });
}

void CStation::OnWriting(bool writing) {
    // Whatever would end or stop the program waits for these transfers and their records.
    m_pWriteHold = writing ? std::make_unique<flash::CWriteHold>() : nullptr;
    std::lock_guard lock(m_mutex);
    m_bWriting = writing;
}

void CStation::OnJobStarted(const flash::JobView& job) {
    std::lock_guard lock(m_mutex);
    Row& row = RowFor(job.Target.Path, job.Target.Port, job.Target.Serial);
    row.Shown.State = StationRowState::Writing;
    row.Shown.Progress = 0;
    row.Shown.Reason.clear();
    row.Shown.Seconds = 0;
    row.Begun = std::chrono::steady_clock::now();
    row.Gone = false;
}

void CStation::OnJobFinished(const flash::JobView& job, const flash::FlashOutcome& outcome) {
    std::lock_guard lock(m_mutex);
    const bool success = outcome.Result == FlashResult::Success;
    auto found = std::find_if(m_rows.begin(), m_rows.end(),
                              [&](const Row& row) { return row.Shown.Node == job.Target.Path; });
    if (found == m_rows.end()) return;
    if (found->Gone) {
        m_rows.erase(found);  // unplugged while written: its result is in the records
        return;
    }
    StationRow& shown = found->Shown;
    shown.State = success ? StationRowState::Success : StationRowState::Failed;
    shown.Progress = success ? PROGRESS_DONE : job.Progress;
    shown.Seconds = outcome.Seconds;
    shown.Reason = success                  ? std::string()
                   : outcome.Reason.empty() ? Headline(outcome)
                                            : outcome.Reason;
    if (!outcome.Port.empty()) shown.Port = outcome.Port;
    if (!outcome.Serial.empty()) shown.Serial = outcome.Serial;
}

void CStation::OnJobRecorded(unsigned, const flash::WrittenRecord& record) {
    std::lock_guard lock(m_mutex);
    AddRecordLine(record);
}

void CStation::OnRunRecorded(const flash::WrittenRecord& record) {
    std::lock_guard lock(m_mutex);
    AddRecordLine(record);
}

void CStation::OnGone(const flash::PresentTarget& target) {
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_rows.begin(), m_rows.end(),
                              [&](const Row& row) { return row.Shown.Node == target.Path; });
    if (found == m_rows.end()) return;
    if (found->Shown.State == StationRowState::Writing)
        found->Gone = true;
    else
        m_rows.erase(found);
}

std::string StationStateText(const StationRow& row) {
    switch (row.State) {
        case StationRowState::Waiting:
            return STATION_STATE_WAITING;
        case StationRowState::Writing:
            return STATION_STATE_WRITING;
        case StationRowState::Success:
            return STATION_STATE_SUCCESS;
        case StationRowState::Failed:
            return row.Reason.empty() ? std::string(STATION_STATE_FAILED)
                                      : FillText(STATION_STATE_FAILED_BECAUSE, {row.Reason});
    }
    return {};
}

std::string StationCountersText(const StationView& view) {
    std::string counters = FillText(
        STATION_COUNTERS,
        {std::to_string(view.Passed), std::to_string(view.Failed), std::to_string(view.Total)});
    if (view.Target != 0)
        counters += "   " + FillText(STATION_OF_TARGET,
                                     {std::to_string(view.Passed), std::to_string(view.Target)});
    return counters;
}

std::string StationRecordText(const StationRecordLine& record) {
    // A record of no device (a refusal) has no port: no gap is left for one.
    const std::string line =
        record.Port.empty()
            ? FillText(STATION_RECORD_NO_PORT, {record.Time, record.Result, record.Checksum})
            : FillText(STATION_RECORD, {record.Time, record.Port, record.Result, record.Checksum});
    return record.Unwritten ? FillText(STATION_RECORD_UNWRITTEN, {line, record.Error}) : line;
}

const char* PinSourceName(EPinSource source) {
    switch (source) {
        case EPinSource::CommandLine:
            return flash::PIN_COMMAND_LINE;
        case EPinSource::Window:
            return flash::PIN_WINDOW;
        case EPinSource::None:
            break;
    }
    return "";
}

}  // namespace bravik
