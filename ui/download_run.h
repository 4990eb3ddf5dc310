// CDownloadRun: the main window's run, written once over CWindowPort. It holds the firmware as
// loaded, asks the engine whether a flash may start, and runs the flash as a one-device session of
// the engine, showing what it says. Both main dialogs (ui/qt and ui/win32 CZR417UpdaterDlg) hold
// one, over their own port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "download/protocol.h"
#include "flash/flash_job.h"
#include "flash/loaded_firmware.h"
#include "flashlog/flash_log.h"
#include "image/firmware_image.h"
#include "ui/messages.h"
#include "ui/window_port.h"

namespace bravik {

namespace flash {
class CFlashSession;
}

inline constexpr int PROGRESS_RANGE_MIN = 0;
inline constexpr int PROGRESS_RANGE_MAX = PROGRESS_DONE;  // the unit of a job's progress
inline constexpr unsigned DOWNLOAD_TIMER_ID = 0;
inline constexpr std::chrono::milliseconds DOWNLOAD_TIMER_PERIOD{20};

class CDownloadRun {
public:
    // `port` is used only while a run is active or a tick is handled. `seams` (the HID platform
    // and the pauses) go to the engine's jobs; tests pass their own.
    explicit CDownloadRun(CWindowPort& port, flash::JobSeams seams = {});
    // Joins the worker. The front end never destroys the run while IsRunActive() is true (it
    // refuses to close then), so the worker has already finished and this does not wait.
    ~CDownloadRun();
    CDownloadRun(const CDownloadRun&) = delete;
    CDownloadRun& operator=(const CDownloadRun&) = delete;

    // Window thread, the Download command after the data exchange: starts the worker, which runs
    // RunDownload, and returns at once. False, with nothing started, while a run is still
    // active or when no thread can be started.
    bool StartRun();
    // True from a successful StartRun until the worker's run has ended (its message box has
    // been dismissed). Any thread. While it is true, the front end refuses a second Download,
    // the file commands and closing the dialog.
    bool IsRunActive() const { return m_bRunActive.load(std::memory_order_acquire); }

    // Window thread, each tick of a timer the run started: timer DOWNLOAD_TIMER_ID copies the
    // transfer's progress into the bar; any other id leaves the bar alone (the front end then
    // does its default processing).
    void OnTimer(unsigned id);

    // Window thread, no run active: the front ends' one way to load the HEX file, a regular
    // file only (a FIFO or a device is refused at once, never waited on). False, with the reason
    // in `openError`, when the file cannot be opened; throws CHexFormatError or CFileError when
    // the reading stops part-way. A load that fails changes nothing. A completed load is a new
    // load: a file with findings is asked about again.
    bool LoadHexFile(const std::string& path, std::error_code* openError = nullptr);
    // What the last completed load gave (nothing loaded before the first).
    const flash::CLoadedFirmware& GetFirmware() const { return m_firmware; }
    // The image the window shows and saves: the loaded one, or an erased one before any load.
    const FirmwareImage& GetImage() const;
    std::uint16_t GetChecksum() const { return ImageChecksum(GetImage()); }
    // The checksum every loaded firmware must have (none unless set); kept across loads.
    void SetPin(flash::FirmwarePin pin);
    // The keys the next loads check signatures against (the machine's, read at each load, until
    // this is called; tests pass their own). Window thread, no run active.
    void SetKeyRing(flash::KeyRing keys) { m_keys = std::move(keys); }
    // What the window shows of the loaded file, empty before the first load: its SHA-256 whole
    // (what Copy takes), shortened (ShortSha256), and its signature line (DescribeSignature).
    const std::string& GetFileSha256() const { return m_firmware.GetFileSha256(); }
    std::string GetShortSha256() const { return ShortSha256(GetFileSha256()); }
    std::string GetSignatureLine() const;

    // The run itself (worker thread; tests call it directly). Asks the engine whether the
    // loaded firmware may be flashed (flash::CLoadedFirmware::Check, with the file examined again
    // for a change since its load). A file with findings is asked about (AskYesNo: the findings,
    // "Send it anyway?") once per load: on Yes it is checked again with the operator's consent,
    // and the same load is then sent without asking; on No nothing is sent and the next Download
    // asks again. A refused signature is a question of its own, asked the same way after the
    // findings' (DescribeSignatureQuestion); its Yes sends the file as forced. A refusal shows
    // nothing but the box of its reason (none after the operator's No, and none is recorded without
    // a file), empties the bar and is recorded with no time spent. Otherwise the window goes busy,
    // the bar runs 0..10000 on the 20 ms timer, and the engine flashes the first target the search
    // finds and records it; then the bar shows 10000 after a success or where the transfer stopped,
    // the window comes back, and the box gives the outcome's headline (the device written after a
    // success, the reason after a failure). From the decision to send until the record is written a
    // flash::CWriteHold keeps the process from ending or stopping; once it is ending
    // (flash::EndWrites), nothing is sent. Returns the check the run went by.
    flash::FlashCheck RunDownload();
    // The flash log the runs append to (default: DefaultFlashLogPath(); empty: none). Window
    // thread, while no run is active.
    void SetFlashLogPath(std::filesystem::path log) { m_flashLog = std::move(log); }
    // The operator insists that the program end: the transfer under way stops before its next
    // report, and a run about to start sends nothing. Any thread.
    void StopWrites();

private:
    class CSessionView;

    // The refusal's box, bar and record.
    void Refuse(const flash::FlashCheck& check);
    // The flash itself, once allowed: the session, its progress and its outcome's box.
    void Flash(const flash::FlashCheck& check);

    CWindowPort& m_port;
    const flash::JobSeams m_seams;
    std::filesystem::path m_flashLog = DefaultFlashLogPath();
    flash::CLoadedFirmware m_firmware;  // changed on the window thread, never during a run
    // The operator answered Yes for the firmware loaded now: written by the worker, reset by a
    // load (never during a run).
    bool m_bFindingsAccepted = false;
    // The same for a refused signature.
    bool m_bUnsignedAccepted = false;
    std::optional<flash::KeyRing> m_keys;  // none: the machine's
    // The session of the run under way, for the timer's ticks and a stop (null between runs).
    std::mutex m_sessionMutex;
    flash::CFlashSession* m_pSession = nullptr;
    bool m_bStopAsked = false;  // under m_sessionMutex
    std::atomic<bool> m_bRunActive{false};
    std::thread m_worker;
};

}  // namespace bravik
