// CStationWindow: the flashing station in Qt. It drives a CStation (ui/station.h) with its
// commands and draws the station's View() every STATION_REDRAW_PERIOD: the firmware, one row per
// device, the counters, the last records and the status line.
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
#include "ui/station.h"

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
    // read-only) and the target count (shown as given) of `options`, then the file; started at once
    // when the file loaded without findings (Start still refuses a checksum other than the pinned
    // one, both shown). True when started.
    bool OpenWith(const StationOptions& options);
    // Loads the firmware (the Open command's chosen file, or the main window's).
    bool LoadFile(const QString& path);

    // Commands (window thread).
    void OnOpen();
    void OnStart();
    void OnStop();
    // Ticks the station and draws its view; the timer's.
    void Redraw();

    CStation& Station() { return m_station; }
    // What rings on each new failure (QApplication::beep unless a test counts the rings).
    void SetBell(std::function<void()> bell) { m_bell = std::move(bell); }

    // Refused while a transfer runs: the status line then says why.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The expected checksum typed in the field (or the target count): taken by the station;
    // false (status line says why) when the text is none.
    bool ApplyExpected();
    bool ApplyTarget();
    void DrawRows(const StationView& view);
    void DrawRecords(const StationView& view);

    CStation m_station;
    // A program that ends (a signal, the display gone) first makes the station take no new device;
    // an operator who insists stops its writes.
    flash::CWriterRegistration m_writer{[this] { m_station.Stop(); },
                                        [this] { m_station.StopWrites(); }};
    std::unique_ptr<CFileChooser> m_pChooser;
    QLabel* m_pFileName = nullptr;
    QPushButton* m_pOpen = nullptr;
    QLabel* m_pChecksum = nullptr;
    QLabel* m_pFindings = nullptr;
    QLineEdit* m_pExpected = nullptr;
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
    QString m_strLocalError;  // a field's error, shown instead of the station's line until the
                              // next command
    std::function<void()> m_bell = [] { QApplication::beep(); };
    unsigned m_nFailuresRung = 0;
    std::vector<StationRecordLine> m_shownRecords;
};

}  // namespace bravik
