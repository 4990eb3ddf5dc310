// CStation: the flashing station, written once for both windows. It loads the firmware once,
// pins it to an expected checksum, runs a flash::CFlashSession (EachPlug, mode "station") on a
// worker thread, and keeps what the window shows: one row per device, the counters, the last
// records, the status line. The windows only call its commands and draw View() on a timer.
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

#include "download/downloader.h"
#include "flash/session.h"
#include "flash/writes_in_progress.h"
#include "ui/loaded_file.h"

namespace bravik {

enum class StationRowState { Waiting, Writing, Success, Failed };

struct StationRow {
    std::string Port;  // the physical port (or the node when unknown)
    std::string Node;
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
    std::string FileName;               // the loaded file's name (empty: none)
    std::string Checksum;               // four hex digits, or empty
    std::vector<std::string> Findings;  // one per line
    std::string Expected;               // the pinned checksum, or empty
    bool CanStart = false;
    bool Started = false;                                    // accepting devices
    bool Writing = false;                                    // a transfer runs: closing is refused
    unsigned Passed = 0, Failed = 0, Total = 0, Target = 0;  // Target 0: none
    std::vector<StationRow> Rows;            // one per plugged device, in plug order
    std::vector<StationRecordLine> Records;  // newest first, the last 100
    std::string LogPath;
    std::string Status;  // the status line
    bool StatusIsError = false;
    unsigned FailureCount = 0;  // grows by one per failure: the window rings the bell on change
};

struct StationOptions {
    std::string HexPath;                    // --station FILE
    std::string LogPath;                    // --log FILE; empty: the default log
    std::optional<std::uint16_t> Expected;  // --expect-checksum XXXX
    unsigned Target = 0;                    // optional count ("12 of 50"); 0: none
};

// How often Tick looks at the file on disk (it reads the whole file, so not at every tick).
inline constexpr std::chrono::milliseconds STATION_FILE_CHECK_PERIOD{1000};
// How many records the list keeps.
inline constexpr std::size_t STATION_RECORDS_KEPT = 100;

class CStation final : private flash::CSessionObserver {
public:
    explicit CStation(flash::SessionSeams seams = {});
    // Finishes the session and waits for it: a window destroys the station only once
    // RequestClose() said yes, so no transfer is left to wait for.
    ~CStation() override;
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // --- Window thread. ---
    // Loads (replacing) the firmware through CDownloader::LoadHexFile, as the main window does;
    // false with the reason in the status line (the station then has no file to send). A session
    // running on the old firmware keeps it (it sends its own copy) until it ends.
    bool Load(const std::string& hexPath);
    // Pins the approved firmware (nullopt: none). Set while started with another checksum than
    // the loaded one, the station stops taking devices and says why.
    void SetExpected(std::optional<std::uint16_t> checksum);
    // Successes after which a Start ends by itself (0: none); taken by the next Start.
    void SetTarget(unsigned count);
    void SetLogPath(const std::string& log);  // empty: the default flash log
    // Starts accepting devices: every target present and every one plugged in is flashed once
    // per plug, several at once, each flash recorded with mode "station"; the counters start
    // again from 0. False (status line says why, nothing sent) without a file, with a file that
    // stored no data or has findings, with a checksum other than the expected one (both values
    // shown; that refusal is recorded), while the last start's transfers still run, or when the
    // file changed on disk since its load (it is then loaded again, for the operator to see).
    bool Start();
    // No new device; transfers in progress finish.
    void Stop();
    // As Stop, and the transfers in progress stop before their next report (the program is
    // ending on the operator's insistence).
    void StopWrites();
    // False while a transfer runs; the status line then says why the window stays. True
    // otherwise, with the session ended: the window may go.
    bool RequestClose();
    // The window's timer (every 50 ms or so): notices a file changed on disk (the station then
    // stops accepting devices with a clear line) and a session that ended by its target count.
    void Tick();
    // A snapshot of everything the window shows, progress of the running flashes included.
    StationView View() const;
    // True from a successful Start until its session has ended (its last transfer included).
    bool IsRunning() const { return m_bRunning.load(); }

private:
    // --- Session thread (CSessionObserver). ---
    void OnPresent(const std::vector<flash::PresentTarget>& present) override;
    void OnWriting(bool writing) override;
    void OnJobStarted(const flash::JobView& job) override;
    void OnJobFinished(const flash::JobView& job, const flash::FlashOutcome& outcome,
                       const flash::WrittenRecord& record) override;
    void OnRunRecorded(const flash::WrittenRecord& record) override;
    void OnGone(const flash::PresentTarget& target) override;
    // The watch's thread: the targets present now, started or not (rows come and go with them).
    void OnListing(const std::vector<flash::PresentTarget>& present);

    struct Row {
        StationRow Shown;
        std::chrono::steady_clock::time_point Begun;  // of the flash that runs now
        bool Gone = false;  // unplugged while written: goes once its job has ended
    };
    // Window thread: joins a session that has ended and says why it ended.
    void ReapSession();
    // Why the loaded firmware cannot be started (empty: it can); window thread.
    std::string Refusal() const;
    void SetStatus(std::string status, bool isError);               // takes the mutex
    void AddRecordLine(const flash::WrittenRecord& record);         // with the mutex held
    Row& RowFor(const std::string& path, const std::string& port);  // with the mutex held

    flash::SessionSeams m_seams;
    // Window thread.
    CDownloader m_downloader;
    bool m_bLoaded = false;
    std::string m_strHexPath;
    SFileStamp m_loadedStamp;
    std::optional<std::uint16_t> m_expected;
    unsigned m_nTarget = 0;
    std::filesystem::path m_log;
    std::chrono::steady_clock::time_point m_nextFileCheck{};
    // The running session, with its own copy of the image and its record writer.
    std::unique_ptr<FirmwareImage> m_pSessionImage;
    std::unique_ptr<flash::CRecordWriter> m_pRecords;
    std::unique_ptr<flash::CFlashSession> m_pSession;
    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
    flash::SessionSummary m_summary;  // written by the worker before m_bRunning goes false
    // Session thread: held from OnWriting(true) to OnWriting(false).
    std::unique_ptr<flash::CWriteHold> m_pWriteHold;

    // What the window shows, shared with the session thread.
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    std::vector<StationRecordLine> m_records;  // newest first
    unsigned m_nPassed = 0, m_nFailed = 0, m_nFailureCount = 0;
    unsigned m_nShownTarget = 0;  // of the running (or last) start
    bool m_bAccepting = false;
    bool m_bWriting = false;
    std::string m_strStatus;
    bool m_bStatusIsError = false;

    // Last: follows the targets present once everything it reports to exists.
    std::unique_ptr<flash::CTargetWatch> m_pWatch;
};

// The texts both windows show, composed once: a row's state word (a failure followed by its
// reason), the counters line (with "N of M" when there is a target count), a record's line (one
// the log refused followed by its error).
std::string StationStateText(const StationRow& row);
std::string StationCountersText(const StationView& view);
std::string StationRecordText(const StationRecordLine& record);

// "ba43", "BA43", "0xBA43" -> 0xBA43; nullopt for anything else.
std::optional<std::uint16_t> ParseChecksum(std::string_view text);
// Parses the window's arguments after the program's name (--station FILE [--log FILE]
// [--expect-checksum XXXX] [--count N], each also as --name=value); others are left for the
// toolkit. `asked`: one of these options is there. The options when --station is given and every
// value is well formed; else nullopt, with the reason in `error` when `asked`.
std::optional<StationOptions> ParseStationArguments(const std::vector<std::string>& args,
                                                    std::string& error, bool& asked);

}  // namespace bravik
