// CStationWindow: the flashing station in Qt. It passes the operator's commands and typing to the
// shared CStationPresenter (ui/station_screen.h) and draws its Screen() every
// STATION_REDRAW_PERIOD: the firmware and its findings, the fields, which commands are enabled,
// one row per device, the counters, the last records and the status line. What is shown and
// allowed is decided there, once for both station windows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "flash/writes_in_progress.h"
#include "ui/qt/file_chooser.h"
#include "ui/station_screen.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace bravik {

inline constexpr std::chrono::milliseconds STATION_REDRAW_PERIOD{50};

// The columns of the rows table.
enum StationColumn { COLUMN_PORT, COLUMN_NODE, COLUMN_PROGRESS, COLUMN_STATE, COLUMN_SECONDS };

// The findings list's height, in lines (it scrolls beyond), and the room around them in pixels.
inline constexpr int FINDINGS_LINES = 3;
inline constexpr int FINDINGS_MARGIN = 4;

class CStationWindow final : public QDialog {
    Q_OBJECT
public:
    // `seams` go to the station's sessions; `chooser` is the Open command's (the toolkit's when
    // null).
    explicit CStationWindow(QWidget* parent = nullptr, flash::SessionSeams seams = {},
                            std::unique_ptr<CFileChooser> chooser = nullptr);
    // Never destroyed while a transfer runs in the program (closing is refused then).
    ~CStationWindow() override;

    // As `bravik --station` opens it: the log, the pinned checksum (locked: its field is
    // read-only) and the target count (shown as given) of `options`, then the file, and a start
    // (which the engine may refuse: its reason shows, and its record is kept). True when started.
    bool OpenWith(const StationOptions& options);
    // Loads the firmware (the Open command's chosen file, or the main window's).
    bool LoadFile(const QString& path);

    // Commands (window thread).
    void OnOpen();
    void OnStart();
    void OnStop();
    // Ticks the station and draws its view; the timer's.
    void Redraw();

    CStation& Station() { return m_presenter.Station(); }
    // What rings on each new failure (QApplication::beep unless a test counts the rings).
    void SetBell(std::function<void()> bell) { m_bell = std::move(bell); }

    // Close and Esc: refused while a transfer runs (the status line then says why), asked first
    // while the station is started.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter reaches the window only from a control that did not take it: a field, which took its
    // value as Enter finished its editing. It presses no button and never closes the window
    // (a button with the keyboard presses itself).
    void keyPressEvent(QKeyEvent* event) override;
    // The rows' table resized: its columns share the width again; the expected checksum's field
    // given or left the keyboard: whole or shortened.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window may close now, asking the operator when the station is started.
    bool MayClose();
    void DrawField(QLineEdit* edit, const StationField& field);
    void DrawRows(const StationScreen& screen);
    // The port and the node take what their texts need up to their share of the table's width,
    // the state the rest (STATION_PORT_SHARE_PERCENT).
    void ShareColumns();
    void DrawRecords(const StationScreen& screen);
    QWidget* CommandButton(StationCommand command) const;
    // Gives the keyboard to `command` (the screen's Focus).
    void FocusCommand(StationCommand command);

    CStationPresenter m_presenter;
    // A program that ends (a signal, the display gone) first makes the station take no new device;
    // an operator who insists stops its writes.
    flash::CWriterRegistration m_writer{[this] { Station().Stop(); },
                                        [this] { Station().StopWrites(); }};
    std::unique_ptr<CFileChooser> m_pChooser;
    QLabel* m_pFileName = nullptr;
    QPushButton* m_pOpen = nullptr;
    QLabel* m_pChecksum = nullptr;
    QLabel* m_pFindingsLabel = nullptr;
    QListWidget* m_pFindings = nullptr;
    QLabel* m_pSha256 = nullptr;
    QPushButton* m_pCopySha256 = nullptr;
    QLabel* m_pSignature = nullptr;
    std::string m_strSha256;  // the whole SHA-256 Copy takes, as last drawn
    QLineEdit* m_pExpected = nullptr;
    // Its field as last drawn (shown whole or short as the keyboard comes and goes); its Copy
    // takes the value whole.
    StationField m_expectedShown;
    QPushButton* m_pCopyPin = nullptr;
    QLineEdit* m_pTarget = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pClose = nullptr;
    QLabel* m_pCounters = nullptr;
    QTableWidget* m_pRows = nullptr;
    QListWidget* m_pRecords = nullptr;
    QLabel* m_pLogPath = nullptr;
    QLabel* m_pStatus = nullptr;
    QTimer* m_pTimer = nullptr;
    std::function<void()> m_bell = [] { QApplication::beep(); };
    std::vector<StationScreenRecord> m_shownRecords;
    StationCommand m_focus = StationCommand::None;  // the command of the moment, as last drawn
};

}  // namespace bravik
