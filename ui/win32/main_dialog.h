// CZR417UpdaterDlg: the main window of Bravik.exe (dialog template 102). It shows the chosen HEX
// file and the image checksum, runs the file commands, and carries out the download run's
// window requests (CWindowPort) on its own thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "flash/device_arrivals.h"
#include "ui/device_line.h"
#include "ui/download_run.h"
#include "ui/texts.h"  // the dialog's texts, for whoever shows or finds it
#include "ui/win32/dialog.h"

namespace bravik {

// Sent by the download worker to the dialog: lParam points to a std::function<void()> that the
// dialog's thread runs before SendMessage returns.
inline constexpr UINT WM_PORT_CALL = WM_APP + 1;
// Posted by the target watch when the targets changed (the latest list is kept in the dialog).
inline constexpr UINT WM_DEVICES_SCANNED = WM_APP + 2;

// Where the icon of a minimized window goes along one axis of its client area: centred, in
// signed arithmetic truncating toward zero (a 0-pixel client and a 32-pixel icon give -15).
constexpr int MinimizedIconOrigin(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}

class CZR417UpdaterDlg : public CDialog, private CWindowPort {
public:
    // `platform` and `pause` reach the run's flashes; tests pass their own.
    explicit CZR417UpdaterDlg(CDialog* pParent = nullptr,
                              CHidPlatform& platform = DefaultHidPlatform(),
                              CPause& pause = DefaultPause());
    ~CZR417UpdaterDlg() override;

    // The download run the dialog holds: what is loaded, its flash log.
    CDownloadRun& GetRun() { return m_run; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Download: data exchange; when the box names another file than the image came from, that
    // file is loaded first (as the open commands load it) and nothing is sent unless the load
    // completes; when it names the loaded file and that changed on disk since, the file is loaded
    // again and shown, and nothing is sent. Otherwise the worker starts and the dialog stays
    // open. Refused while a run is active.
    void OnOK() override;
    // Exit, Esc, closing the window: ends the dialog, except while a run is active (the worker
    // still uses the dialog and the image), when the request is refused.
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnOpenFile();
    void OnOpenHexFile();
    void OnSaveAs();
    // Copy: the loaded file's SHA-256, whole, to the clipboard.
    void OnCopySha256();
    // Timer ticks: timer 0 of a running transfer copies the progress counter into the bar.
    // False leaves the tick to the default processing.
    bool OnTimer(UINT_PTR nIDEvent);

    CProgressCtrl m_progress;
    std::string m_strPercent;
    std::string m_strFileName;
    std::string m_strChecksum;
    HICON m_hIcon;

private:
    void OpenHexFileCommand();
    // Loads the file m_strFileName names and shows the checksum (and a warning box listing the
    // findings of a load that had any). True when the load completed. A file that cannot be
    // opened leaves the image as it was; with `reportOpenFailure` a box says so. Throws what the
    // reading throws.
    bool LoadNamedFile(bool reportOpenFailure);
    // Shows what the run says of the loaded file: its SHA-256 shortened, and its signature; Copy
    // only once there is something to copy.
    void ShowFileFacts();
    // Runs a file command; an exception escaping it is shown in an error box with a stop icon:
    // `headline` and what failed. The dialog stays open.
    void RunFileCommand(const char* headline, const std::function<void()>& command);

    // The device line: notifications of HID interfaces coming and going lead, after a short
    // wait, to one listing on a scan thread, whose result is posted back; the window's thread
    // never waits for a scan except when the window is destroyed.
    void StartDeviceWatch();
    void StopDeviceWatch();
    void OnDevicesScanned();

    // CWindowPort, carried out on the dialog's thread.
    void SetBusy(bool busy) override;
    void SetBarRange(int minimum, int maximum) override;
    void SetBarPos(int position) override;
    void StartTimer(unsigned id, std::chrono::milliseconds period) override;
    void StopTimer(unsigned id) override;
    void ShowMessage(const std::string& text, EMessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    template <typename Request>
    void OnDialogThread(Request&& request);

    bool m_bTimerRunning = false;  // dialog's thread only
    // While busy: each control greyed and whether it was enabled before (dialog's thread only).
    std::vector<std::pair<HWND, bool>> m_savedStates;

    CHidPlatform& m_platform;
    std::string m_strSavedPath;  // where the save command last wrote this image; see BeforeRun
    CDeviceLine m_deviceLine;    // dialog's thread only
    std::mutex m_scanMutex;      // guards m_scannedTargets, handed from the watch to the window
    std::vector<std::string> m_scannedTargets;
    // Made when the dialog starts, ended when its window goes (before the members above).
    std::unique_ptr<flash::CTargetWatch> m_pTargetWatch;
    // Last: it uses the dialog as its port until its run has ended.
    CDownloadRun m_run;
};

}  // namespace bravik
