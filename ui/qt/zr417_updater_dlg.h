// CZR417UpdaterDlg: the main window in Qt (template 102): file commands, checksum, the download
// run it holds (shared with the Win32 window: CDownloadRun) and the About box.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flash/device_arrivals.h"
#include "flash/writes_in_progress.h"
#include "ui/device_line.h"
#include "ui/download_run.h"
#include "ui/qt/file_chooser.h"
#include "ui/qt/qt_window_port.h"
#include "ui/texts.h"  // the dialog's texts, for whoever shows or finds it

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace bravik {

// Control identifiers of template 102.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_FILE_NAME = 1000;
inline constexpr int IDC_OPEN_FILE = 1001;
inline constexpr int IDC_PROGRESS = 1002;
inline constexpr int IDC_PERCENT = 1003;
inline constexpr int IDC_CHECKSUM = 1004;
inline constexpr int IDC_DEVICE_LINE = 1005;
inline constexpr int IDC_SHA256 = 1006;
inline constexpr int IDC_COPY_SHA256 = 1007;
inline constexpr int IDC_SIGNATURE = 1008;
inline constexpr int IDC_OPEN_HEX_FILE = 1010;
inline constexpr int IDC_SAVE_AS = 1011;
// The About command of the dialog's menu (the system menu's item on Windows).
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// A face that shows Simplified Chinese, as the template's GB2312 character set asks.
inline constexpr const char* DIALOG_FONT_FACE = "Noto Sans CJK SC";
inline constexpr int DIALOG_FONT_POINTS = 10;

// The application icon in its four sizes.
QIcon AppIcon();

class CZR417UpdaterDlg final : public QDialog {
    Q_OBJECT
public:
    // `chooser`: the file chooser of the file commands (the toolkit's when null); `platform`
    // and `pause` go to the run's flashes. OnInitDialog has run when the constructor returns.
    explicit CZR417UpdaterDlg(QWidget* parent = nullptr,
                              std::unique_ptr<CFileChooser> chooser = nullptr,
                              CHidPlatform& platform = DefaultHidPlatform(),
                              CPause& pause = DefaultPause());
    // Never destroyed while a run is active in the program (closing is refused then).
    ~CZR417UpdaterDlg() override;

    // The child control with a template identifier, or null.
    QWidget* GetDlgItem(int id) const;

    // Copies the three member texts into their controls (false) or the controls into them (true).
    void UpdateData(bool bSaveAndValidate);

    // Commands (dialog's thread). While a run is active, OnOK and the file commands do nothing.
    // OnOK sends what the window shows: when the box names another file than the image came
    // from, that file is loaded first (as the file commands load it) and nothing is sent unless
    // the load completes; when it names the loaded file and that changed on disk since, the file
    // is loaded again and shown, and nothing is sent.
    void OnOK();
    void OnCancel();
    void OnOpenFile();
    void OnOpenHexFile();
    void OnSaveAs();
    // Copy: the loaded file's SHA-256, whole, to the clipboard (nothing before a load).
    void OnCopySha256();
    // The About command: (id & 0xFFF0) == IDM_ABOUTBOX opens the About box; others are ignored.
    void OnSysCommand(unsigned id);
    const QString& FileName() const { return m_strFileName; }
    // The download run: what is loaded, and whether a run is active.
    const CDownloadRun& GetRun() const { return m_run; }
    CDownloadRun& GetRun() { return m_run; }
    bool IsRunActive() const { return m_run.IsRunActive(); }

    // The device line under the progress bar: shows `targets` (their places) when the text
    // changed. Dialog's thread; the target watch hands each new list here through the event loop.
    void ShowDeviceLine(const std::vector<std::string>& targets);

    // Ends the dialog unless a run is active (then the request is refused: the worker still uses
    // the dialog and the image).
    void done(int result) override;
    void accept() override { OnOK(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnInitDialog();
    void OpenHexCommand();
    // Loads the file m_strFileName names, as both open commands and Download do, and shows the
    // outcome: the checksum, and a warning box listing the findings of a load that had any.
    // True when the load completed. A file that cannot be opened leaves the image as it was;
    // with `reportOpenFailure` a box says so. Throws what the reading throws.
    bool LoadNamedFile(bool reportOpenFailure);
    // Shows what the run says of the loaded file: its SHA-256 (whole in the tooltip) and its
    // signature; Copy only once there is something to copy.
    void ShowFileFacts();
    // Runs a command; an exception escaping it is shown in an error box (stop icon): `headline`
    // and what failed. The window stays open.
    void RunCommand(const char* headline, const std::function<void()>& command);

    QPushButton* m_pDownload = nullptr;
    QPushButton* m_pExit = nullptr;
    QLineEdit* m_pFileName = nullptr;
    QPushButton* m_pOpenFile = nullptr;
    QLabel* m_pChecksum = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_pPercent = nullptr;
    QPushButton* m_pOpenHexFile = nullptr;
    QPushButton* m_pSaveAs = nullptr;
    QLabel* m_pDeviceLine = nullptr;
    QLabel* m_pSha256 = nullptr;
    QPushButton* m_pCopySha256 = nullptr;
    QLabel* m_pSignature = nullptr;

    QString m_strPercent;
    QString m_strFileName;
    QString m_strChecksum;
    QIcon m_hIcon;
    std::string m_strSavedPath;  // where the save command last wrote this image; see BeforeRun
    CHidPlatform& m_platform;
    CDeviceLine m_deviceLine;
    // The watch's latest list, handed from its thread to this one under the mutex (not through
    // Qt's event queue, whose locks a thread sanitizer cannot see) and shown on the next tick of
    // m_pPlacesTimer.
    std::mutex m_placesMutex;
    std::optional<std::vector<std::string>> m_newPlaces;
    QTimer* m_pPlacesTimer = nullptr;
    // Follows the targets on its own thread; first to go, so that no list arrives afterwards.
    std::unique_ptr<flash::CTargetWatch> m_pTargetWatch;
    std::unique_ptr<CFileChooser> m_pChooser;
    CQtWindowPort m_port;  // the run's port
    CDownloadRun m_run;
    // An operator who insists that the program end (a Ctrl-C after a first signal) stops the
    // transfer under way; nothing else is needed: a run takes no new device by itself.
    flash::CWriterRegistration m_writer{{}, [this] { m_run.StopWrites(); }};
};

}  // namespace bravik
