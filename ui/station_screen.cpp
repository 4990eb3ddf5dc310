// CStationPresenter: the station's commands and fields taken, and its view turned into what the
// windows show, with every rule of what is enabled written here once.
#include "ui/station_screen.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "download/protocol.h"
#include "encoding/escaped_text.h"
#include "flash/options.h"
#include "flash/sha256.h"
#include "i18n/translate.h"
#include "ui/device_names.h"
#include "ui/messages.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

constexpr int PROGRESS_PERCENT = 100;
// What is dropped around a field's value (a value pasted from a line of text brings its end).
constexpr const char* FIELD_SPACES = " \t\r\n";

// The text of a field as typed, without the spaces around it.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(FIELD_SPACES);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(FIELD_SPACES) - first + 1);
}

// A field's text as typed, kept to `maxChars` characters not counting the spaces around it: a
// longer one is cut after its spaces are dropped, as the field's own limit would cut it, so that
// the spaces never take a digit's place.
std::string Limited(const std::string& text, int maxChars) {
    const std::string value = Trimmed(text);
    const auto limit = static_cast<std::size_t>(maxChars);
    return value.size() > limit ? value.substr(0, limit) : text;
}

// The status line is one line: a text made for a box (a headline, an empty line, the detail)
// or a system's message with a line break in it would otherwise be drawn as box glyphs or cut.
std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    bool breakPending = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            breakPending = true;
            continue;
        }
        if (breakPending && !line.empty()) line += ' ';
        breakPending = false;
        line += c;
    }
    return line;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The node and the serial number beside it, as `node` and `serial` give them.
std::string NodeAndSerial(const std::string& node, const std::string& serial) {
    return serial.empty() ? node
                          : FillText(STATION_NODE_SERIAL, {Isolated(node), Isolated(serial)});
}

StationScreenRow ScreenRow(const StationRow& row) {
    StationScreenRow shown;
    shown.Port = row.Port;
    shown.Node = row.Node;
    shown.Serial = row.Serial;
    shown.PortText = ShortPortName(row.Port);
    shown.PortTip = EscapeControls(row.Port);
    shown.NodeText = NodeAndSerial(ShortNodeName(row.Node),
                                   row.Serial.empty() ? std::string() : ShortSerial(row.Serial));
    shown.NodeTip = NodeAndSerial(EscapeControls(row.Node), EscapeControls(row.Serial));
    shown.State = row.State;
    shown.StateText = StationStateText(row);
    // A waiting row was not written on this plug: no bar, no time.
    if (row.State != StationRowState::Waiting) {
        shown.Progress = row.Progress;
        shown.ProgressText = std::to_string(row.Progress * PROGRESS_PERCENT / PROGRESS_DONE) + " %";
        shown.SecondsText = SecondsText(row.Seconds);
    }
    return shown;
}

// The status line of a flash that ended on `row`: its short port, and how it ended.
std::string TransferLine(const StationRow& row) {
    const std::string port = Isolated(ShortPortName(row.Port));
    if (row.State == StationRowState::Success)
        return FillText(STATION_LAST_SUCCESS, {port, SecondsText(row.Seconds)});
    return FillText(
        STATION_LAST_FAILED,
        {port, row.Reason.empty() ? std::string(STATION_STATE_FAILED) : OneLine(row.Reason)});
}

bool Ended(const StationRow& row) {
    return row.State == StationRowState::Success || row.State == StationRowState::Failed;
}

// Another file is not loaded while started, nor under a transfer that still runs: the file shown
// is the one being written until its last transfer has ended.
bool OpenAllowed(const StationView& view) { return !view.Started && !view.Writing; }

}  // namespace

CStationPresenter::CStationPresenter(flash::SessionSeams seams) : m_station(std::move(seams)) {}

bool CStationPresenter::OpenWith(const StationOptions& options, bool start) {
    m_station.SetLogPath(options.Flash.LogPath);
    if (options.Flash.Expected) m_station.LockExpected(*options.Flash.Expected);
    if (!options.Flash.ExpectedSha256.empty())
        m_station.LockExpectedSha256(options.Flash.ExpectedSha256);
    m_station.SetTarget(options.Flash.Count);
    m_target = {options.Flash.Count ? std::to_string(options.Flash.Count) : std::string(), false};
    if (options.HexPath.empty() || !Load(options.HexPath)) return false;
    return start && Start();
}

bool CStationPresenter::Load(const std::string& path) {
    if (!OpenAllowed(m_station.View())) return false;  // the file being sent stays
    const bool loaded = m_station.Load(path);
    Said();
    return loaded;
}

void CStationPresenter::EditExpected(const std::string& text) {
    if (!m_station.IsStarted())
        m_expected.Text = Limited(text, static_cast<int>(flash::SHA256_HEX_DIGITS));
}

void CStationPresenter::EditTarget(const std::string& text) {
    if (!m_station.IsStarted()) m_target.Text = Limited(text, STATION_TARGET_DIGITS);
}

void CStationPresenter::CommitExpected() { Commit(&CStationPresenter::TakeExpected); }

void CStationPresenter::CommitTarget() { Commit(&CStationPresenter::TakeTarget); }

void CStationPresenter::Commit(bool (CStationPresenter::*take)()) {
    if (m_station.IsStarted()) return;
    // A commit that says nothing leaves the status line, the last transfer's too, as it is.
    const StationView before = m_station.View();
    (this->*take)();
    const StationView after = m_station.View();
    if (after.Status != before.Status || after.StatusIsError != before.StatusIsError) Said();
}

bool CStationPresenter::TakeExpected() {
    // The command line's pin is locked: the field only shows it.
    if (m_station.PinSource() == EPinSource::CommandLine) {
        m_expected = {};
        return true;
    }
    const std::string typed = Trimmed(m_expected.Text);
    // The field showed the pin shortened (the keyboard was elsewhere) and took no typing since:
    // it still pins what it did.
    if (!m_station.ExpectedSha256().empty() && typed == ShortSha256(m_station.ExpectedSha256())) {
        m_expected = {m_station.ExpectedSha256(), false};
        return true;
    }
    std::optional<std::uint16_t> pin;
    std::string sha256;
    if (!typed.empty()) {
        // As --expect-checksum reads it: four digits are the checksum, 64 the file's SHA-256.
        pin = flash::ParseExpectedChecksum(typed);
        if (!pin) sha256 = flash::ParseExpectedSha256(typed).value_or(std::string());
        // Nothing starts on a pin that cannot be read: it would pin nothing.
        if (!pin && sha256.empty()) {
            m_expected.Refused = true;
            m_station.Say(FillText(STATION_BAD_EXPECTED, {typed}), true);
            return false;
        }
    }
    const bool wasRefused = std::exchange(m_expected.Refused, false);
    const bool changed = m_station.Expected() != pin || m_station.ExpectedSha256() != sha256;
    m_station.SetExpected(pin, sha256);
    m_expected.Text = pin ? FormatChecksum(*pin) : sha256;
    // A new pin says at once whether the loaded firmware meets it; a fixed field takes its error
    // away. A commit that changes nothing leaves the status line as it is.
    if (changed || wasRefused) m_station.SayReadiness();
    return true;
}

bool CStationPresenter::TakeTarget() {
    const std::string typed = Trimmed(m_target.Text);
    std::optional<unsigned> count = 0u;
    if (!typed.empty()) count = flash::ParseFlashCount(typed);
    if (!count) {
        m_target.Refused = true;
        m_station.Say(FillText(STATION_BAD_TARGET, {std::to_string(flash::MAX_FLASH_COUNT), typed}),
                      true);
        return false;
    }
    m_station.SetTarget(*count);
    m_target.Text = *count ? std::to_string(*count) : std::string();
    if (std::exchange(m_target.Refused, false)) m_station.SayReadiness();
    return true;
}

bool CStationPresenter::Start() {
    if (m_station.IsStarted()) return false;
    // The fields as typed are what starts: a value that cannot be read starts nothing.
    const bool started = TakeExpected() && TakeTarget() && m_station.Start();
    Said();
    return started;
}

void CStationPresenter::Stop() {
    m_station.Stop();
    Said();
}

StationClose CStationPresenter::Close() {
    const StationView view = m_station.View();
    if (view.Writing) {
        m_station.Say(STATION_CLOSE_REFUSED, true);
        Said();
        return StationClose::Refused;
    }
    // A started station is a line waiting for its next device: a stray Esc must not end it.
    if (view.Started) return StationClose::Ask;
    if (m_station.RequestClose()) return StationClose::Close;
    Said();
    return StationClose::Refused;
}

bool CStationPresenter::ConfirmClose() {
    m_station.Stop();
    const bool mayClose = m_station.RequestClose();
    Said();
    return mayClose;
}

void CStationPresenter::FollowTransfers(const StationView& view, bool said) {
    std::vector<EndedFlash> ended;
    const StationRow* newest = nullptr;
    for (const StationRow& row : view.Rows) {
        if (!Ended(row)) continue;
        ended.push_back({row.Node, row.State, row.Seconds});
        const bool seen = std::find(m_ended.begin(), m_ended.end(), ended.back()) != m_ended.end();
        // Of flashes that ended together, a failure is the one the operator must see.
        if (!seen && (!newest || newest->State == StationRowState::Success)) newest = &row;
    }
    m_ended = std::move(ended);
    const bool spoke =
        said || view.Status != m_strStatusSeen || view.StatusIsError != m_bStatusErrorSeen;
    m_strStatusSeen = view.Status;
    m_bStatusErrorSeen = view.StatusIsError;
    // What the station says now (the target reached, the file changed, a record the log refused)
    // is newer than a flash it saw end in the same look.
    if (spoke) {
        m_strTransferLine.clear();
        return;
    }
    if (newest) {
        m_strTransferLine = TransferLine(*newest);
        m_bTransferFailed = newest->State == StationRowState::Failed;
    }
}

void CStationPresenter::Tick() { m_station.Tick(); }

StationScreen CStationPresenter::Screen() {
    const StationView view = m_station.View();
    StationScreen screen;
    screen.FileName = view.FileName;
    screen.Checksum = view.Checksum;
    screen.FindingsLabel = view.FindingCount == 0 ? std::string(STATION_FINDINGS_NONE)
                                                  : FillText(STATION_FINDINGS_COUNT,
                                                             {std::to_string(view.FindingCount)});
    screen.Findings = view.Findings;
    screen.Sha256 = ShortSha256(view.FileSha256);
    screen.Sha256Full = view.FileSha256;
    if (view.Loaded) screen.Signature = FillText(SIGNATURE_LINE, {view.Signature});

    // Started, the station takes devices with what it was started with: nothing of it changes
    // until Stop. The fields are the next start's, and editable as soon as it is stopped.
    const bool idle = !view.Started;
    screen.Expected.Text = view.ExpectedLocked ? view.Expected : m_expected.Text;
    if (const auto sha256 = flash::ParseExpectedSha256(Trimmed(screen.Expected.Text)))
        screen.Expected.Short = ShortSha256(*sha256);
    screen.Expected.Enabled = idle;
    screen.Expected.ReadOnly = view.ExpectedLocked;
    screen.Expected.Cue = STATION_TARGET_NONE;
    // A pin may be a SHA-256, which the field must not cut.
    screen.Expected.MaxChars = static_cast<int>(flash::SHA256_HEX_DIGITS);
    screen.Target.Text = m_target.Text;
    screen.Target.Enabled = idle;
    screen.Target.Cue = STATION_TARGET_NONE;
    screen.Target.MaxChars = STATION_TARGET_DIGITS;

    screen.OpenEnabled = OpenAllowed(view);
    // Start is there whenever something is loaded and the station is not started: a firmware the
    // engine refuses, a field that cannot be read or transfers of the last start that still run
    // are said when it is pressed, so that fixing the cause is all it takes to start.
    screen.StartEnabled = idle && view.Loaded;
    screen.StopEnabled = view.Started;
    screen.CloseEnabled = true;
    screen.Focus = view.Started          ? StationCommand::Stop
                   : screen.StartEnabled ? StationCommand::Start
                   : screen.OpenEnabled  ? StationCommand::Open
                                         : StationCommand::None;

    screen.Counters = StationCountersText(view);
    screen.Rows.reserve(view.Rows.size());
    for (const StationRow& row : view.Rows) screen.Rows.push_back(ScreenRow(row));
    screen.Records.reserve(view.Records.size());
    for (StationRecordLine record : view.Records) {
        // A line quotes its record (time, checksum as written; the port as its row shows it, the
        // log keeps it whole) but says its result in the operator's language, as the row beside
        // it does: the one word here a window cannot pick out of the filled line to translate.
        if (!record.Port.empty()) record.Port = Isolated(ShortPortName(record.Port));
        record.Result = i18n::Tr(record.Result);
        screen.Records.push_back({StationRecordText(record), record.Unwritten});
    }
    screen.LogLine =
        view.LogPath.empty() ? std::string(STATION_NO_LOG) : FillText(STATION_LOG, {view.LogPath});

    FollowTransfers(view, false);
    if (!m_strTransferLine.empty()) {
        screen.Status = m_strTransferLine;
        screen.StatusIsError = m_bTransferFailed;
    } else if (view.Status.empty() && !view.Loaded) {
        screen.Status = STATION_NO_FILE_HINT;  // nothing said yet: what to do first
    } else {
        screen.Status = OneLine(view.Status);
        screen.StatusIsError = view.StatusIsError;
    }
    if (view.RecordsWaiting != 0) {
        // Said for as long as records wait, before whatever the status line says meanwhile.
        screen.Status = FillText(
            STATION_RECORDS_WAITING,
            {std::to_string(view.RecordsWaiting), OneLine(view.RecordsWaitReason), screen.Status});
        screen.StatusIsError = true;
    }
    screen.RingBell = view.FailureCount > m_nFailuresRung;
    m_nFailuresRung = view.FailureCount;
    return screen;
}

}  // namespace bravik
