// CStation: the flashing station, written once for both windows. It loads the firmware once,
// pins it to an expected checksum, runs a flash::CFlashSession (EachPlug, mode "station") on a
// worker thread, and keeps what the window shows: one row per device, the counters, the last
// records, the status line. It looks at its file again every second on a thread of its own.
// Whether a flash may start is the engine's answer (flash::CLoadedFirmware). The windows reach it
// through CStationPresenter (ui/station_screen.h), which turns View() into what they show.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "flash/options.h"
#include "flash/session.h"
#include "flash/writes_in_progress.h"
#include "ui/file_check.h"

namespace bravik {

enum class StationRowState { Waiting, Writing, Success, Failed };

struct StationRow {
    std::string Port;  // the physical port (or the node when unknown)
    std::string Node;
    std::string Serial;         // the device's USB serial number; empty when it has none
    std::int32_t Progress = 0;  // 0..10000
    StationRowState State = StationRowState::Waiting;
    std::string Reason;  // Failed: the reason line
    double Seconds = 0;  // of the last flash of this plug
};

struct StationRecordLine {
    std::string Time;  // local "HH:MM:SS"
    std::string Port;
    std::string Result;  // "success", "error", "busy", "refused"
    std::string Checksum;
    bool Unwritten = false;  // the log did not take it: shown in red, with the error
    std::string Error;
};

struct StationView {
    std::string FileName;  // the loaded file's name (empty: none)
    // The file as loaded is what it holds now: there is something to send (or to refuse).
    bool Loaded = false;
    std::string Checksum;               // four hex digits, or empty
    std::vector<std::string> Findings;  // one per line, as listed
    std::size_t FindingCount = 0;       // every finding, also those not listed
    std::string FileSha256;             // the loaded file's SHA-256, or empty
    std::string Signature;  // what its signature says (DescribeSignatureState), or empty
    std::string Expected;   // the pinned checksum or SHA-256, or empty
    // The pin came from the command line: its field shows it read-only, and nothing the window
    // types changes it.
    bool ExpectedLocked = false;
    bool Started = false;                                    // accepting devices
    bool Writing = false;                                    // a transfer runs: closing is refused
    unsigned Passed = 0, Failed = 0, Total = 0, Target = 0;  // Target 0: none
    std::vector<StationRow> Rows;  // one per plugged device, in plug order
    // Newest first, the last 100; those waiting for the log first, as not written (yet).
    std::vector<StationRecordLine> Records;
    std::string LogPath;
    // Records the log refused, kept in order until it takes them, and why it refused the last try.
    std::size_t RecordsWaiting = 0;
    std::string RecordsWaitReason;
    std::string Status;  // the status line
    bool StatusIsError = false;
    unsigned FailureCount = 0;  // grows by one per failure: the window rings the bell on change
};

// Where the pinned checksum came from, for the record of each flash.
enum class EPinSource { None, CommandLine, Window };
// "command line", "window" (empty for none): the pin's source as a record names it.
const char* PinSourceName(EPinSource source);

// The most digits a target count has (MAX_FLASH_COUNT written out): the windows' box takes them.
inline constexpr int STATION_TARGET_DIGITS = [] {
    int digits = 1;
    for (unsigned n = flash::MAX_FLASH_COUNT; n >= 10; n /= 10) ++digits;
    return digits;
}();

// What a station is opened with: --station FILE and the options every flashing front end shares
// (--log; --expect-checksum, locked by LockExpected; --count, the target: "12 of 50").
struct StationOptions {
    std::string HexPath;
    flash::FlashOptions Flash;
};

// How often Tick looks at the file on disk (a reading of the whole file on a thread of its own,
// so not at every tick).
inline constexpr std::chrono::milliseconds STATION_FILE_CHECK_PERIOD{1000};
// How many records the list keeps.
inline constexpr std::size_t STATION_RECORDS_KEPT = 100;

class CStation final : private flash::CSessionObserver {
public:
    explicit CStation(flash::SessionSeams seams = {});
    // Finishes the session and waits for it: a window destroys the station only once
    // RequestClose() said yes, so no transfer is left to wait for. Records still waiting for the
    // log get one more try; what it does not take then goes to stderr, as bravik-cli prints it.
    ~CStation() override;
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // --- Window thread. ---
    // Loads (replacing) the firmware: a regular file only, opened without waiting, so that a
    // FIFO or a device is refused at once (ReadStationFile); false with the reason in the status
    // line (the station then has no file to send, and keeps looking for the file every second).
    // A session running on the old firmware keeps it (it sends its own copy) until it ends.
    bool Load(const std::string& hexPath);
    // The keys the next readings check signatures against (the machine's, read at each reading,
    // until this is called; tests pass their own). A refused signature refuses Start: a station
    // never sends it anyway.
    void SetKeyRing(flash::KeyRing keys);
    // Pins the approved firmware from the command line: locked for the station's life, and
    // recorded as the command line's (EPinSource::CommandLine).
    void LockExpected(std::uint16_t checksum);
    // The same for a pin on the file's SHA-256 (lower-case hex, as ParseExpectedSha256 gives).
    void LockExpectedSha256(std::string sha256);
    // Pins the approved firmware typed in the window, by its checksum or by its file's SHA-256
    // (lower-case hex; neither: no pin), recorded as the window's (EPinSource::Window). While the
    // command line's pin is locked nothing changes: false, unless it is that pin. Set while
    // started with a pin the loaded firmware does not meet, the station stops taking devices and
    // says why.
    bool SetExpected(std::optional<std::uint16_t> checksum, std::string sha256 = {});
    // The pin and where it came from (EPinSource::None when there is none).
    std::optional<std::uint16_t> Expected() const { return m_expected; }
    const std::string& ExpectedSha256() const { return m_strExpectedSha256; }
    EPinSource PinSource() const { return m_pinSource; }
    // Successes after which a Start ends by itself (0: none); taken by the next Start.
    void SetTarget(unsigned count);
    void SetLogPath(const std::string& log);  // empty: the default flash log
    // Starts accepting devices: every target present and every one plugged in is flashed once
    // per plug, several at once, each flash recorded with mode "station"; the counters start
    // again from 0. Whether the firmware may be sent is the engine's answer
    // (flash::CLoadedFirmware::Check, without consent: a station never sends a file with
    // findings); a refusal sends nothing, says the engine's reason in the status line and is
    // recorded when the engine keeps a record of it. False too while the last start's transfers
    // still run. When the file's stamp changed since its reading (a stat, no reading here), it is
    // read again on the check's thread first: false, and in Tick the start happens once the
    // reading found the same contents, or is refused as a changed file (recorded, and the file
    // shown again for the operator to see).
    bool Start();
    // No new device; transfers in progress finish.
    void Stop();
    // As Stop, and the transfers in progress stop before their next report (the program is
    // ending on the operator's insistence).
    void StopWrites();
    // False while a transfer runs; the status line then says why the window stays. True
    // otherwise, with the session ended: the window may go.
    bool RequestClose();
    // The window's timer (every 50 ms or so): notices a session that ended by its target count,
    // and looks at the file every STATION_FILE_CHECK_PERIOD on the check's thread, never waiting
    // for it: a file whose contents changed is shown again, a file that cannot be read any more
    // (gone, not a regular file) leaves nothing to send, and in both cases the station stops
    // accepting devices with a clear line; a file back with the contents it had is loaded again
    // as it was. A new stamp with the same contents (`touch`) changes nothing.
    void Tick();
    // A snapshot of everything the window shows, progress of the running flashes included.
    StationView View() const;
    // True from a successful Start until its session has ended (its last transfer included).
    bool IsRunning() const { return m_bRunning.load(); }
    // Taking devices: from a successful Start until Stop (or the station stopped by itself).
    bool IsStarted() const;
    // The status line says `status` (a line of the window's own: a field it cannot read).
    void Say(std::string status, bool isError) { SetStatus(std::move(status), isError); }
    // The status line says whether the loaded firmware may be started: ready, or the engine's
    // reason, or why the file cannot be read (nothing when no file was ever named).
    void SayReadiness();
    // The engine's answer to the last Start (a deferred one's too, once given).
    const flash::FlashCheck& LastCheck() const { return m_lastCheck; }

private:
    // --- Session thread (CSessionObserver). ---
    void OnPresent(const std::vector<flash::PresentTarget>& present) override;
    void OnWriting(bool writing) override;
    void OnJobStarted(const flash::JobView& job) override;
    void OnJobFinished(const flash::JobView& job, const flash::FlashOutcome& outcome) override;
    void OnJobRecorded(unsigned jobId, const flash::WrittenRecord& record) override;
    void OnRunRecorded(const flash::WrittenRecord& record) override;
    void OnGone(const flash::PresentTarget& target) override;
    // The targets present now, from the watch (no session runs) or the session: rows come and
    // go with them (a row being written goes once its job has ended). Either's thread.
    void FollowListing(const std::vector<flash::PresentTarget>& present);

    struct Row {
        StationRow Shown;
        std::chrono::steady_clock::time_point Begun;  // of the flash that runs now
        bool Gone = false;  // unplugged while written: goes once its job has ended
    };
    // Window thread: joins a session that has ended, keeps its counts, says why it ended, and
    // follows the targets with the watch again.
    void ReapSession();
    // Window thread: the watch that lists the targets while no session does.
    void StartWatch();
    void FollowAgain();  // StartWatch, when a thread can be had
    // Window thread: ends the session when none of its transfers runs (within a tick), and
    // says whether none runs now.
    bool EndIdleSession();
    // The pin as the firmware takes it.
    flash::FirmwarePin Pin() const;
    // Whether the firmware may be sent now, as the engine decides it for a station, which never
    // consents to findings (window thread). `changed`: the file no longer reads as loaded.
    flash::FlashCheck Check(bool changed = false) const;
    // The status line of a refusal: the engine's reason, or why the file cannot be read.
    std::string StatusOf(const flash::FlashCheck& check) const;
    // Says why `check` refused `firmware`, and records the refusal when the engine keeps one.
    void Refuse(const flash::FlashCheck& check, const flash::CLoadedFirmware& firmware);
    // Takes a reading of the file (Load's, or the check's); `checked`: the check's, which
    // compares it with what was loaded.
    bool TakeReading(SFileReading reading, bool checked);
    void BeginCheck();
    // Window thread, while no session runs (a running one reports them): the lines of the
    // records the queue has written since.
    void TakeRecordLines();
    void SetStatus(std::string status, bool isError);        // takes the mutex
    void AddRecordLine(const flash::WrittenRecord& record);  // with the mutex held
    // With the mutex held. A serial number given fills in one the row did not know yet.
    Row& RowFor(const std::string& path, const std::string& port, const std::string& serial);

    flash::SessionSeams m_seams;
    // Window thread.
    // The last reading that gave a firmware (none loaded when there was none), with the pin.
    flash::CLoadedFirmware m_firmware;
    bool m_bLoaded = false;  // m_firmware is what the file holds now: there is something to send
    flash::FlashCheck m_lastCheck;  // the last Start's answer
    std::string m_strHexPath;
    std::string m_strFileFailure;  // why the file cannot be read now (empty: it can)
    CFileCheck m_check;
    unsigned m_nLoads = 0;  // tags the check's readings: one begun before a Load is stale
    bool m_bStartWhenChecked = false;
    std::optional<std::uint16_t> m_expected;
    std::string m_strExpectedSha256;                // the SHA-256 pin; empty: none
    std::shared_ptr<const flash::KeyRing> m_pKeys;  // null: the machine's
    EPinSource m_pinSource = EPinSource::None;
    unsigned m_nTarget = 0;
    std::filesystem::path m_log;
    std::chrono::steady_clock::time_point m_nextFileCheck{};
    // Every record of the station, in order, for as long as the station lives: one the log
    // refuses waits there across Stop and Start (before the session, which uses it).
    flash::CRecordQueue m_recordQueue;
    // The running session, with its own copy of the image and its record writer.
    std::unique_ptr<FirmwareImage> m_pSessionImage;
    std::unique_ptr<flash::CRecordWriter> m_pRecords;
    std::unique_ptr<flash::CFlashSession> m_pSession;
    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
    flash::SessionSummary m_summary;  // written by the worker before m_bRunning goes false
    // Another firmware was loaded since the last start: the boards still in their sockets are
    // written too (else a start keeps once per plug: SessionPlan::Flashed).
    bool m_bNewFirmware = false;
    // Session thread: held from OnWriting(true) to OnWriting(false).
    std::unique_ptr<flash::CWriteHold> m_pWriteHold;

    // What the window shows, shared with the session thread.
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    std::vector<StationRecordLine> m_records;  // newest first
    // Window thread: the counts of the last session once it has ended (a running session's are
    // its own), and the failures of every ended session (the bell rings once for each).
    unsigned m_nPassed = 0, m_nFailed = 0, m_nFailuresBefore = 0;
    unsigned m_nShownTarget = 0;  // of the running (or last) start
    bool m_bAccepting = false;
    bool m_bWriting = false;
    std::string m_strStatus;
    bool m_bStatusIsError = false;

    // Last: follows the targets present once everything it reports to exists; only while no
    // session runs (a session lists them itself).
    std::unique_ptr<flash::CTargetWatch> m_pWatch;
};

// The texts both windows show, composed once: a row's state word (a failure followed by its
// reason), the counters line (with "N of M" when there is a target count), a record's line (one
// the log refused followed by its error).
std::string StationStateText(const StationRow& row);
std::string StationCountersText(const StationView& view);
std::string StationRecordText(const StationRecordLine& record);

}  // namespace bravik
