// CZR417UpdaterDlg: the main window of Bravik.exe (dialog template 102). It shows the chosen HEX
// file and the image checksum, runs the file commands, and carries out the download run's
// window requests (CWindowPort) on its own thread.
#pragma once

#include <string>

#include "ui/download_run.h"
#include "ui/win32/dialog.h"

namespace bravik {

// Sent by the download worker to the dialog: lParam points to a std::function<void()> that the
// dialog's thread runs before SendMessage returns.
inline constexpr UINT WM_PORT_CALL = WM_APP + 1;

// Where the icon of a minimized window goes along one axis of its client area: centred, in
// signed arithmetic truncating toward zero (a 0-pixel client and a 32-pixel icon give -15).
constexpr int MinimizedIconOrigin(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}

class CZR417UpdaterDlg : public CDialog, private CWindowPort, public CDownloadRun {
public:
    // `platform` and `pause` reach the CDownloader; tests pass their own.
    explicit CZR417UpdaterDlg(CDialog* pParent = nullptr,
                              CHidPlatform& platform = DefaultHidPlatform(),
                              CPause& pause = DefaultPause());
    ~CZR417UpdaterDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Download: data exchange, then the worker starts; the dialog stays open. Refused while a
    // run is active.
    void OnOK() override;
    // Exit, Esc, closing the window: ends the dialog, except while a run is active (the worker
    // still uses the dialog and its CDownloader), when the request is refused.
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnOpenFile();
    void OnOpenHexFile();
    void OnSaveAs();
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

    // CWindowPort, carried out on the dialog's thread.
    std::vector<ChildHandle> GetChildWindows() override;
    bool IsChildEnabled(ChildHandle child) override;
    void EnableChild(ChildHandle child, bool enable) override;
    void SetBarRange(int minimum, int maximum) override;
    void SetBarPos(int position) override;
    void StartTimer(unsigned id, std::chrono::milliseconds period) override;
    void StopTimer(unsigned id) override;
    void ShowMessage(const std::string& text) override;
    template <typename Request>
    void OnDialogThread(Request&& request);

    bool m_bTimerRunning = false;  // dialog's thread only
};

}  // namespace bravik
