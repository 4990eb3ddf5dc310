// CDownloadRun: the download run of the main dialog, written once over CWindowPort.
// Both main dialogs (ui/qt and ui/win32 CZR417UpdaterDlg) derive from it and implement the port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "download/downloader.h"
#include "download/protocol.h"
#include "flash/record_writer.h"
#include "flashlog/flash_log.h"
#include "flash/file_stamp.h"
#include "ui/texts.h"
#include "ui/window_port.h"

namespace bravik {

// The enabled state of one child control from before a run, handed back unchanged afterwards.
struct _ITEM_STATUS {
    bool bEnabled = false;
    ChildHandle hWnd = 0;
};

inline constexpr int PROGRESS_RANGE_MIN = 0;
inline constexpr int PROGRESS_RANGE_MAX = PROGRESS_DONE;  // the unit of CDownloader::GetProgress
inline constexpr unsigned DOWNLOAD_TIMER_ID = 0;
inline constexpr std::chrono::milliseconds DOWNLOAD_TIMER_PERIOD{20};

class CDownloadRun {
public:
    // `port` is used only while a run is active or a tick is handled, so it may be a member of
    // the derived dialog (not yet constructed when this constructor runs). `platform` and
    // `pause` go to the CDownloader; tests pass their own.
    explicit CDownloadRun(CWindowPort& port, CHidPlatform& platform = DefaultHidPlatform(),
                          CPause& pause = DefaultPause());
    // Joins the worker. The front end never destroys the dialog while IsRunActive() is true (it
    // refuses to close then), so the worker has already finished and this does not wait.
    virtual ~CDownloadRun();
    CDownloadRun(const CDownloadRun&) = delete;
    CDownloadRun& operator=(const CDownloadRun&) = delete;

    // Window thread, the Download command after the data exchange: starts the worker, which runs
    // RunDownload, and returns at once. False, with nothing started, while a run is still
    // active or when no thread can be started.
    bool StartRun();
    // True from a successful StartRun until the worker's run has ended (its message box has
    // been dismissed and, after a success, the device closed). Any thread. While it is true,
    // the front end refuses a second Download, the file commands and closing the dialog.
    bool IsRunActive() const { return m_bRunActive.load(std::memory_order_acquire); }

    // Window thread, each tick of a timer the run started: timer DOWNLOAD_TIMER_ID copies the
    // transfer's progress counter into the bar; any other id leaves the bar alone (the front
    // end then does its default processing).
    void OnTimer(unsigned id);

    // Window thread, no run active: the front ends' one way to load the HEX file. Loads as
    // CDownloader::LoadHexFile does (same result, same exceptions, a failed load changes
    // nothing), and notes the file's stamp first, for BeforeRun to tell a file rewritten since.
    // A completed load is a new load: a file with findings is asked about again.
    bool LoadHexFile(const std::string& path, std::error_code* openError = nullptr);
    // The stamp of the file the image came from, taken just before its load (window thread).
    const SFileStamp& GetLoadedStamp() const { return m_loadedStamp; }

    // The run itself (worker thread; tests call it directly). In order: refuses without a
    // loaded file, and a file that stored no data in the image; a file with findings is sent
    // only when the operator answers Yes to the question (AskYesNo: the findings, "Send it
    // anyway?"), asked once per load: after a Yes the same load is sent without asking, after a
    // No nothing is sent and the next Download asks again; opens the device and refuses
    // without one (the box says why on a second line); disables the children; sets the bar to 0
    // of 0..10000; starts the 20 ms timer; transfers; stops the timer; sets the bar to 10000
    // after a success, or to where a failed transfer stopped; restores the children; reports the
    // outcome (a failure with its reason on a second line), closing the device after a success
    // once the box is dismissed (after a failure the device stays held until the next search).
    // Every run that gets past the loaded-file check appends its record to the flash log; the
    // record of a file sent despite its findings says it was forced. From the device's open to
    // the record, a flash::CWriteHold keeps the process from ending or stopping; once it is
    // ending (flash::EndWrites), nothing is opened or sent.
    void RunDownload();
    // The flash log the runs append to (default: DefaultFlashLogPath(); empty: none). Window
    // thread, while no run is active.
    void SetFlashLogPath(std::filesystem::path log) { m_flashLog = std::move(log); }
    // Records every child's enabled state (after dropping earlier records), then disables it.
    void DisableChildWindows();
    void SaveAndDisableChild(ChildHandle child);
    // Gives every recorded child its saved state back, in record order, then drops the records.
    void RestoreChildWindows();
    void ClearItemStates();

    // Worker entry: runs the run of the CDownloadRun that `param` points to, then marks the run
    // ended. Returns 0.
    static unsigned DownloadThreadProc(void* param);

    const CDownloader& GetDownloader() const { return m_downloader; }
    CDownloader& GetDownloader() { return m_downloader; }
    // Number of saved records: 0 except between the disabling and the restoring of a run.
    // Meaningful on the worker, or once the run has ended.
    std::size_t GetItemStateCount() const { return m_itemStates.size(); }

protected:
    CWindowPort& m_port;
    // Used by the worker only, between DisableChildWindows and RestoreChildWindows.
    std::vector<std::unique_ptr<_ITEM_STATUS>> m_itemStates;
    CDownloader m_downloader;

private:
    // Appends this run's record; a log that cannot be written never changes the run's outcome.
    void RecordRun(std::chrono::system_clock::time_point start, FlashResult result,
                   std::string reason);

    std::filesystem::path m_flashLog = DefaultFlashLogPath();
    SFileStamp m_loadedStamp;  // window thread
    // The operator answered Yes for the image loaded now: written by the worker, reset by a load
    // (never during a run).
    bool m_bFindingsAccepted = false;
    std::atomic<bool> m_bRunActive{false};
    std::thread m_worker;
};

// Enumeration callback of DisableChildWindows: `param` is the CDownloadRun. Always true, so
// that every child is visited.
bool EnumChildProc(ChildHandle child, void* param);

}  // namespace bravik
