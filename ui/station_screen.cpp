// CStationPresenter: the station's commands and fields taken, and its view turned into what the
// windows show, with every rule of what is enabled written here once.
#include "ui/station_screen.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "download/protocol.h"
#include "flash/options.h"
#include "flash/sha256.h"
#include "i18n/translate.h"
#include "ui/messages.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

constexpr int PROGRESS_PERCENT = 100;

// The text of a field as typed, without the spaces around it.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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

StationScreenRow ScreenRow(const StationRow& row) {
    StationScreenRow shown;
    shown.Port = row.Port;
    shown.Node = row.Node;
    shown.Serial = row.Serial;
    shown.NodeText =
        row.Serial.empty() ? row.Node : FillText(STATION_NODE_SERIAL, {row.Node, row.Serial});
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
    return m_station.Load(path);
}

void CStationPresenter::EditExpected(const std::string& text) {
    if (!m_station.IsStarted()) m_expected.Text = text;
}

void CStationPresenter::EditTarget(const std::string& text) {
    if (!m_station.IsStarted()) m_target.Text = text;
}

void CStationPresenter::CommitExpected() {
    if (!m_station.IsStarted()) TakeExpected();
}

void CStationPresenter::CommitTarget() {
    if (!m_station.IsStarted()) TakeTarget();
}

bool CStationPresenter::TakeExpected() {
    // The command line's pin is locked: the field only shows it.
    if (m_station.PinSource() == EPinSource::CommandLine) {
        m_expected = {};
        return true;
    }
    const std::string typed = Trimmed(m_expected.Text);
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
    if (!TakeExpected() || !TakeTarget()) return false;
    return m_station.Start();
}

void CStationPresenter::Stop() { m_station.Stop(); }

StationClose CStationPresenter::Close() {
    const StationView view = m_station.View();
    if (view.Writing) {
        m_station.Say(STATION_CLOSE_REFUSED, true);
        return StationClose::Refused;
    }
    // A started station is a line waiting for its next device: a stray Esc must not end it.
    if (view.Started) return StationClose::Ask;
    return m_station.RequestClose() ? StationClose::Close : StationClose::Refused;
}

bool CStationPresenter::ConfirmClose() {
    m_station.Stop();
    return m_station.RequestClose();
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
        // A line quotes its record (time, port, checksum as written) but says its result in the
        // operator's language, as the row beside it does: the one word here a window cannot pick
        // out of the filled line to translate.
        record.Result = i18n::Tr(record.Result);
        screen.Records.push_back({StationRecordText(record), record.Unwritten});
    }
    screen.LogLine =
        view.LogPath.empty() ? std::string(STATION_NO_LOG) : FillText(STATION_LOG, {view.LogPath});

    if (view.Status.empty() && !view.Loaded) {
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
