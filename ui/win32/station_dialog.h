// CStationDlg: the flashing station's window on Windows (dialog template 103). It draws the shared
// model CStation (ui/station.h) every STATION_TIMER_PERIOD_MS and passes the operator's commands to
// it; all the flashing, counting and recording happens in the model and the engine below it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/station.h"
#include "ui/win32/dialog.h"

namespace bravik {

// The redraw timer: the model is looked at this often while the window is open.
inline constexpr UINT_PTR STATION_TIMER_ID = 1;
inline constexpr UINT STATION_TIMER_PERIOD_MS = 50;

// The columns of the list of rows and of the list of records, in order.
enum StationRowColumn { ROW_PORT, ROW_NODE, ROW_PROGRESS, ROW_STATE, ROW_SECONDS, ROW_COLUMNS };
enum StationRecordColumn {
    RECORD_TIME,
    RECORD_PORT,
    RECORD_RESULT,
    RECORD_CHECKSUM,
    RECORD_ERROR,
    RECORD_COLUMNS
};

// The index of a row state's icon in the list's image list (one icon per StationRowState, in that
// order); the word beside it is StationStateText (ui/station.h).
int StationStateIcon(StationRowState state);
// The text of a row's progress column: "45 %" while writing and after, "" while waiting.
std::string StationProgressText(const StationRow& row);

class CStationDlg : public CDialog {
public:
    // `options` are loaded when the window opens (a HEX path, the log, a pinned checksum, a target
    // count); with `startAtOnce` the station starts as soon as the file has loaded without
    // findings. `seams` reach the engine: tests give a fake platform, pause and arrivals.
    explicit CStationDlg(StationOptions options, bool startAtOnce = false,
                         flash::SessionSeams seams = {}, CDialog* pParent = nullptr);
    ~CStationDlg() override;

protected:
    BOOL OnInitDialog() override;
    // Start (the Enter key), with the expected checksum and the target count as typed.
    void OnOK() override;
    // Close, Esc, the window's close box: refused while a transfer runs (the model's status line
    // says why).
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    // Once for each new failure: the system's error sound (tests count the calls).
    virtual void RingBell();

private:
    void OnStart();
    void OnStop();
    void OnOpenFile();
    // One timer tick: the model's Tick, then the view drawn where it changed.
    void OnTimer();
    void Redraw(const StationView& view);
    void DrawRows(const StationView& view);
    void DrawRecords(const StationView& view);
    void EnableControls(const StationView& view);
    // Places every control for a client area of this size: the rows and the records grow with
    // the window, the rest keeps its size.
    void Layout(int width, int height);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    void DrawProgressCell(NMLVCUSTOMDRAW* draw);
    HBRUSH OnStaticColour(HDC dc, HWND control);
    void SetText(int id, const std::string& text);
    void MakeFonts();
    void MakeStateIcons();
    void AddColumns();

    std::unique_ptr<CStation> m_pStation;
    StationOptions m_options;
    bool m_bStartAtOnce;
    std::string m_strLocalStatus;  // a line of the window's own (a checksum that cannot be read)
    unsigned m_nFailuresSeen = 0;  // the model's FailureCount at the last bell
    StationView m_lastView;        // what is drawn, for the custom drawing and the diffs
    bool m_bDrawn = false;
    bool m_bStatusRed = false;  // the status line is drawn in red
    HFONT m_hLargeFont = nullptr;
    HIMAGELIST m_hStateIcons = nullptr;
    HBRUSH m_hStatusBrush = nullptr;
    SIZE m_minimum{};  // the smallest window: its size as the template makes it
};

}  // namespace bravik
