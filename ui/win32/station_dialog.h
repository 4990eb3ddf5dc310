// CStationDlg: the flashing station's window on Windows (dialog template 103). It passes the
// operator's commands and typing to the shared CStationPresenter (ui/station_screen.h) and draws
// its Screen() every STATION_TIMER_PERIOD_MS; what is shown and enabled is decided there, and all
// the flashing, counting and recording happens in the station and the engine below it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/station_screen.h"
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
// order); the word beside it is the row's StateText.
int StationStateIcon(StationRowState state);

class CStationDlg : public CDialog {
public:
    // `options` are loaded when the window opens (a HEX path, the log, a pinned checksum, a target
    // count); with `startAtOnce` the station starts as soon as the file has loaded (a firmware the
    // engine refuses is refused and recorded). `seams` reach the engine: tests give a fake
    // platform, pause and arrivals.
    explicit CStationDlg(StationOptions options, bool startAtOnce = false,
                         flash::SessionSeams seams = {}, CDialog* pParent = nullptr);
    ~CStationDlg() override;
    // The station the window drives (tests set its keys before the window opens).
    CStation& Station() { return m_pPresenter->Station(); }

protected:
    BOOL OnInitDialog() override;
    // Enter where no button has the keyboard: in a field, it takes the field's value (as leaving
    // the field does); it starts nothing and closes nothing. (Asked for its default button, the
    // dialog answers IDOK, whichever button the dialog manager last made the default.)
    void OnOK() override;
    // Close, Esc, the window's close box: refused while a transfer runs (the status line says
    // why), asked first while the station is started.
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    // Once for each new failure: the system's error sound (tests count the calls).
    virtual void RingBell();
    // The question before a started station closes: true for yes (a box; tests answer it).
    virtual bool AskToClose();

private:
    // A field's EN_CHANGE (its text to the presenter), EN_SETFOCUS (a shortened value shown whole)
    // or EN_KILLFOCUS (its value taken).
    void OnFieldCommand(int id, int code);
    void OnStart();
    void OnStop();
    void OnOpenFile();
    // One timer tick: the model's Tick, then the view drawn where it changed.
    void OnTimer();
    void Redraw();
    void DrawField(int id, const StationField& field);
    void DrawFindings(const StationScreen& screen);
    void DrawRows(const StationScreen& screen);
    // The tooltips: each row's port, node and state whole, and a shortened pin whole.
    void DrawTips(const StationScreen& screen);
    // The port and the node take what their texts need up to their share of the rows' width
    // (STATION_PORT_SHARE_PERCENT), the bar and the seconds their own, the state the rest.
    void ShareColumns();
    void DrawRecords(const StationScreen& screen);
    void EnableControls(const StationScreen& screen);
    // Places every control for a client area of this size: the rows, the records and the
    // findings grow with the window, the status line takes the lines its text needs, the rest
    // keeps its size.
    void Layout(int width, int height);
    void LayoutAgain();
    // The button of `command` (null for none).
    HWND CommandControl(StationCommand command) const;
    // The status line's height in dialog units for its text at `width` dialog units.
    int StatusHeight(int width) const;
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    void DrawProgressCell(NMLVCUSTOMDRAW* draw);
    HBRUSH OnStaticColour(HDC dc, HWND control);
    void SetText(int id, const std::string& text);
    void MakeFonts();
    void MakeStateIcons();
    void MakeTips();
    void AddColumns();

    // A tooltip's tool: a rectangle of a window's client area, or (Id the window's handle) a
    // whole control, and its text.
    struct Tip {
        HWND Window;
        UINT_PTR Id;
        RECT Rect;
        std::wstring Text;
        bool operator==(const Tip& other) const {
            return Window == other.Window && Id == other.Id && ::EqualRect(&Rect, &other.Rect) &&
                   Text == other.Text;
        }
    };

    std::unique_ptr<CStationPresenter> m_pPresenter;
    StationOptions m_options;
    bool m_bStartAtOnce;
    StationScreen m_shown;      // what is drawn, for the custom drawing and the diffs
    bool m_bStatusRed = false;  // the status line is drawn in red
    HFONT m_hLargeFont = nullptr;
    HIMAGELIST m_hStateIcons = nullptr;
    HBRUSH m_hStatusBrush = nullptr;
    HWND m_hTips = nullptr;  // the tooltip control, and its tools as last set
    std::vector<Tip> m_tips;
    int m_headingWidths[ROW_COLUMNS] = {};  // no row column narrower than its heading (pixels)
    // A field's text is being set by the redraw: its EN_CHANGE is no typing.
    bool m_bDrawingField = false;
    SIZE m_minimum{};  // the smallest window: its size as the template makes it
};

}  // namespace bravik
