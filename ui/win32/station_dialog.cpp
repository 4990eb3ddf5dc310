// CStationDlg: the station's controls drawn from the presenter's Screen() on a timer, their layout
// as the window is sized, the state icons and colours, the bell, and the operator's keys and
// typing passed on.
#include "ui/win32/station_dialog.h"

#include <algorithm>
#include <cstdio>

#include "download/protocol.h"
#include "encoding/win32/wide_text.h"
#include "i18n/translate.h"
#include "ui/messages.h"
#include "ui/station_texts.h"
#include "ui/texts.h"
#include "ui/win32/clipboard.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/session_end.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

// Dialog units of the layout (converted to pixels with the dialog's font).
constexpr int MARGIN = 7;
constexpr int GAP = 4;
constexpr int LINE = 8;
constexpr int LABEL_WIDTH = 66;
constexpr int BUTTON_WIDTH = 54;
constexpr int BUTTON_HEIGHT = 14;
constexpr int EDIT_HEIGHT = 12;
constexpr int CHECKSUM_WIDTH = 90;
constexpr int CHECKSUM_HEIGHT = 24;
constexpr int SHA256_WIDTH = 90;  // 16 digits and an ellipsis
constexpr int COPY_WIDTH = 40;
// The findings list beside the checksum: a few lines, scrolled beyond (listbox lines are a little
// taller than a line of text).
constexpr int FINDINGS_HEIGHT = 30;
// The status line: at least two lines, and as many more as its text needs up to this many.
constexpr int STATUS_MIN_LINES = 2;
constexpr int STATUS_MAX_LINES = 4;
constexpr int EXPECTED_LABEL_WIDTH = 76;
constexpr int EXPECTED_WIDTH = SHA256_WIDTH;  // a SHA-256 pin shows as the SHA-256 line shows it
constexpr int TARGET_LABEL_WIDTH = 52;
constexpr int TARGET_WIDTH = 30;
// The rows take this share of the height the two lists divide between them.
constexpr int ROWS_SHARE_PERCENT = 60;

// The checksum in large type: this many times the dialog font's height.
constexpr int LARGE_FONT_FACTOR = 2;
// The state icons: small, square, drawn here (no resource file to keep in step).
constexpr int ICON_SIZE = 16;
constexpr COLORREF ICON_MASK = RGB(255, 0, 255);
constexpr COLORREF WAITING_COLOUR = RGB(128, 128, 128);
constexpr COLORREF WRITING_COLOUR = RGB(0, 90, 200);
constexpr COLORREF SUCCESS_COLOUR = RGB(0, 128, 0);
constexpr COLORREF FAILED_COLOUR = RGB(200, 0, 0);
constexpr COLORREF BAR_COLOUR = RGB(6, 176, 37);
constexpr COLORREF BAR_BACKGROUND = RGB(230, 230, 230);

// Pixel widths of the row columns at the dialog's base units (the State column takes the rest;
// the port and the node their texts' widths, up to their share: ShareColumns).
constexpr int COLUMN_WIDTHS[ROW_COLUMNS] = {60, 120, 70, 0, 40};
// The room a cell keeps around its text, in dialog units; the first column holds the state icon
// before it too.
constexpr int CELL_MARGINS = 8;
// The widest a tooltip grows before it wraps, in dialog units.
constexpr int TIP_WIDTH = 300;
// The tooltips' tools of the rows' cells: TIP_CELLS + row * ROW_COLUMNS + column; of the pin's
// field, where it is disabled (its dialog's rectangle; an enabled one is its own tool).
constexpr UINT_PTR TIP_FIELD = 1;
constexpr UINT_PTR TIP_CELLS = 16;

COLORREF StateColour(StationRowState state) {
    switch (state) {
        case StationRowState::Waiting:
            return WAITING_COLOUR;
        case StationRowState::Writing:
            return WRITING_COLOUR;
        case StationRowState::Success:
            return SUCCESS_COLOUR;
        case StationRowState::Failed:
            return FAILED_COLOUR;
    }
    return WAITING_COLOUR;
}

std::wstring WideWindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

std::string ReadItemText(HWND list, int item, int column) {
    wchar_t text[1024] = {};
    LVITEMW lvItem{};
    lvItem.iSubItem = column;
    lvItem.pszText = text;
    lvItem.cchTextMax = sizeof text / sizeof text[0];
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&lvItem));
    return Utf8FromWide(text);
}

// Sets a cell only when it differs, so that a redraw every tick does not flicker; true when it
// changed.
bool SetCell(HWND list, int item, int column, const std::string& text) {
    if (ReadItemText(list, item, column) == text) return false;
    std::wstring wide = WideFromUtf8(text);
    LVITEMW lvItem{};
    lvItem.iSubItem = column;
    lvItem.pszText = wide.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&lvItem));
    return true;
}

// True when the icon changed.
bool SetItemIcon(HWND list, int item, int icon) {
    LVITEMW lvItem{};
    lvItem.mask = LVIF_IMAGE;
    lvItem.iItem = item;
    ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvItem));
    if (lvItem.iImage == icon) return false;
    lvItem.iImage = icon;
    ::SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&lvItem));
    return true;
}

// Makes the list hold exactly `count` items (added or removed at the end); true when it changed.
bool SetItemCount(HWND list, int count) {
    int now = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const bool changed = now != count;
    while (now > count) ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(--now), 0);
    while (now < count) {
        LVITEMW lvItem{};
        lvItem.mask = LVIF_TEXT | LVIF_IMAGE;
        lvItem.iItem = now++;
        lvItem.pszText = const_cast<wchar_t*>(L"");
        lvItem.iImage = I_IMAGENONE;
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvItem));
    }
    return changed;
}

// A column `width` pixels wide, or wider where its heading in the operator's language needs it: the
// heading is never cut ("Sekunden" is wider than "Seconds"). The heading's width.
int AddColumn(HWND list, int index, const char* title, int width) {
    std::wstring wide = WideFromUtf8(i18n::Tr(title));
    // The header draws its text between margins of three edges on each side.
    const int heading = static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(wide.c_str()))) +
                        2 * 3 * ::GetSystemMetrics(SM_CXEDGE);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = wide.data();
    column.cx = std::max(width, heading);
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
    return heading;
}

// How wide `text` is in `list`'s font, in pixels.
int StringWidth(HWND list, const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    return static_cast<int>(
        ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

// The rectangle of a cell in `list`'s client area.
RECT CellRect(HWND list, int item, int column) {
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    if (column == 0) {
        // The first column's subitem rectangle is the whole row's.
        ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                       reinterpret_cast<LPARAM>(&rect));
        rect.right = rect.left + static_cast<LONG>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        return rect;
    }
    rect.top = column;
    ::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&rect));
    return rect;
}

// One state icon: a filled disc in the state's colour with its sign in white (none for waiting,
// an arrow for writing, a tick for success, a cross for failed).
HBITMAP MakeStateIcon(HDC screen, StationRowState state) {
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, ICON_SIZE, ICON_SIZE);
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    const RECT all{0, 0, ICON_SIZE, ICON_SIZE};
    const HBRUSH mask = ::CreateSolidBrush(ICON_MASK);
    ::FillRect(dc, &all, mask);
    ::DeleteObject(mask);

    const HBRUSH fill = ::CreateSolidBrush(StateColour(state));
    const HGDIOBJ oldBrush = ::SelectObject(dc, fill);
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::Ellipse(dc, 1, 1, ICON_SIZE, ICON_SIZE);
    const HPEN sign = ::CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    ::SelectObject(dc, sign);
    switch (state) {
        case StationRowState::Waiting:
            break;
        case StationRowState::Writing: {
            const POINT arrow[] = {{5, 4}, {11, 8}, {5, 12}};
            ::Polyline(dc, arrow, 3);
            break;
        }
        case StationRowState::Success: {
            const POINT tick[] = {{4, 8}, {7, 11}, {12, 5}};
            ::Polyline(dc, tick, 3);
            break;
        }
        case StationRowState::Failed: {
            const POINT one[] = {{5, 5}, {11, 11}};
            const POINT other[] = {{11, 5}, {5, 11}};
            ::Polyline(dc, one, 2);
            ::Polyline(dc, other, 2);
            break;
        }
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(sign);
    ::DeleteObject(fill);
    ::SelectObject(dc, oldBitmap);
    ::DeleteDC(dc);
    return bitmap;
}

}  // namespace

int StationStateIcon(StationRowState state) { return static_cast<int>(state); }

CStationDlg::CStationDlg(StationOptions options, bool startAtOnce, flash::SessionSeams seams,
                         CDialog* pParent)
    : CDialog(IDD_STATION_DIALOG, pParent),
      m_pPresenter(std::make_unique<CStationPresenter>(std::move(seams))),
      m_options(std::move(options)),
      m_bStartAtOnce(startAtOnce) {
    // The lists' window class, before the template that uses them is created.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES;  // the lists, the tooltips
    (void)::InitCommonControlsEx(&controls);  // without it the template fails, and DoModal says so
}

CStationDlg::~CStationDlg() {
    if (m_hLargeFont) ::DeleteObject(m_hLargeFont);
    if (m_hStateIcons) ::ImageList_Destroy(m_hStateIcons);
    if (m_hStatusBrush) ::DeleteObject(m_hStatusBrush);
}

BOOL CStationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowTextW(m_hWnd, WideFromUtf8(i18n::Tr(STATION_CAPTION)).c_str());
    const struct {
        int id;
        const char* text;
    } labels[] = {
        {IDC_STATION_FILE_LABEL, STATION_FILE_LABEL},
        {IDC_STATION_OPEN, STATION_OPEN},
        {IDC_STATION_CHECKSUM_LABEL, STATION_CHECKSUM_LABEL},
        {IDC_STATION_SHA256_LABEL, SHA256_LABEL},
        {IDC_STATION_COPY_SHA256, COPY_TEXT},
        {IDC_STATION_EXPECTED_LABEL, STATION_EXPECTED_LABEL},
        {IDC_STATION_COPY_PIN, STATION_COPY_PIN},
        {IDC_STATION_TARGET_LABEL, STATION_TARGET_LABEL},
        {IDC_STATION_START, STATION_START},
        {IDC_STATION_STOP, STATION_STOP},
        {IDCANCEL, STATION_CLOSE},
    };
    for (const auto& label : labels) SetText(label.id, i18n::Tr(label.text));
    // No command is the default: Enter presses the button that has the keyboard, and in a field
    // it comes here as IDOK, which takes the field (as in the Qt window). (DM_GETDEFID is answered
    // in OnMessage too, whichever button the dialog manager made the default since.)
    ::SendMessageW(m_hWnd, DM_SETDEFID, IDOK, 0);
    if (const HICON icon = ::LoadIconA(GetResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    MakeFonts();
    MakeStateIcons();
    AddColumns();
    MakeTips();

    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    m_minimum = {window.right - window.left, window.bottom - window.top};
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    Layout(client.right, client.bottom);

    // The command line's pin is locked: its field shows it read-only.
    (void)m_pPresenter->OpenWith(m_options, m_bStartAtOnce);  // a refusal is in the status line
    Redraw();
    ::SetTimer(m_hWnd, STATION_TIMER_ID, STATION_TIMER_PERIOD_MS, nullptr);
    // The keyboard starts on the command of the moment (Stop when started, Start, or Open).
    // (Given as the dialog manager gives it, so that a button that has it is the one Enter
    // presses.)
    if (const HWND first = CommandControl(m_shown.Focus)) {
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        return FALSE;
    }
    return TRUE;
}

void CStationDlg::MakeFonts() {
    const HFONT dialogFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    if (!dialogFont || !::GetObjectW(dialogFont, sizeof face, &face)) return;
    face.lfHeight *= LARGE_FONT_FACTOR;
    face.lfWeight = FW_BOLD;
    m_hLargeFont = ::CreateFontIndirectW(&face);
    if (m_hLargeFont) {
        ::SendMessageW(GetDlgItem(IDC_STATION_CHECKSUM), WM_SETFONT,
                       reinterpret_cast<WPARAM>(m_hLargeFont), FALSE);
    }
}

void CStationDlg::MakeStateIcons() {
    m_hStateIcons = ::ImageList_Create(ICON_SIZE, ICON_SIZE, ILC_COLOR24 | ILC_MASK, 4, 0);
    if (!m_hStateIcons) return;
    const HDC screen = ::GetDC(nullptr);
    for (StationRowState state : {StationRowState::Waiting, StationRowState::Writing,
                                  StationRowState::Success, StationRowState::Failed}) {
        const HBITMAP bitmap = MakeStateIcon(screen, state);
        ::ImageList_AddMasked(m_hStateIcons, bitmap, ICON_MASK);
        ::DeleteObject(bitmap);
    }
    ::ReleaseDC(nullptr, screen);
    // The list does not own the image list (LVS_SHAREIMAGELISTS is not needed: the dialog
    // destroys it after the list is gone).
    ::SendMessageW(GetDlgItem(IDC_STATION_ROWS), LVM_SETIMAGELIST, LVSIL_SMALL,
                   reinterpret_cast<LPARAM>(m_hStateIcons));
}

void CStationDlg::MakeTips() {
    // Owned by the dialog, so that it goes with it. No prefix: a port's '&' is a character.
    m_hTips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                GetResourceInstance(), nullptr);
    if (!m_hTips) return;  // deliberately silent: the names are shown, shortened, all the same
    RECT width{0, 0, TIP_WIDTH, 0};
    ::MapDialogRect(m_hWnd, &width);
    ::SendMessageW(m_hTips, TTM_SETMAXTIPWIDTH, 0, width.right);
}

void CStationDlg::AddColumns() {
    const HWND rows = GetDlgItem(IDC_STATION_ROWS);
    ::SendMessageW(rows, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_DOUBLEBUFFER);
    const char* titles[ROW_COLUMNS] = {STATION_COLUMN_PORT, STATION_COLUMN_NODE,
                                       STATION_COLUMN_PROGRESS, STATION_COLUMN_STATE,
                                       STATION_COLUMN_SECONDS};
    for (int column = 0; column < ROW_COLUMNS; ++column) {
        RECT width{0, 0, COLUMN_WIDTHS[column], 0};
        ::MapDialogRect(m_hWnd, &width);
        m_headingWidths[column] = AddColumn(rows, column, titles[column], width.right);
    }
    // The records: one line each, as the shared text writes it, under the list's title.
    const HWND records = GetDlgItem(IDC_STATION_RECORDS);
    ::SendMessageW(records, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    AddColumn(records, 0, STATION_RECORDS_LABEL, 0);
}

void CStationDlg::Layout(int width, int height) {
    auto px = [&](int x, int y, int w, int h) {
        RECT rect{x, y, x + w, y + h};
        ::MapDialogRect(m_hWnd, &rect);
        return rect;
    };
    RECT unit{0, 0, 4, 8};
    ::MapDialogRect(m_hWnd, &unit);
    // Dialog units of the client area.
    const int w = width * 4 / std::max<int>(unit.right, 1);
    const int h = height * 8 / std::max<int>(unit.bottom, 1);
    HDWP defer = ::BeginDeferWindowPos(ROW_COLUMNS + 20);
    auto place = [&](int id, int x, int y, int cx, int cy) {
        const RECT rect = px(x, y, std::max(cx, 0), std::max(cy, 0));
        if (defer) {
            defer = ::DeferWindowPos(defer, GetDlgItem(id), nullptr, rect.left, rect.top,
                                     rect.right - rect.left, rect.bottom - rect.top,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        }
    };
    const int right = w - MARGIN;
    const int inner = right - MARGIN;
    int y = MARGIN;
    place(IDC_STATION_FILE_LABEL, MARGIN, y + 3, LABEL_WIDTH, LINE);
    place(IDC_STATION_FILE, MARGIN + LABEL_WIDTH, y + 3, inner - LABEL_WIDTH - BUTTON_WIDTH - GAP,
          LINE);
    place(IDC_STATION_OPEN, right - BUTTON_WIDTH, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    y += BUTTON_HEIGHT + GAP;
    place(IDC_STATION_CHECKSUM_LABEL, MARGIN, y + (CHECKSUM_HEIGHT - LINE) / 2, LABEL_WIDTH, LINE);
    place(IDC_STATION_CHECKSUM, MARGIN + LABEL_WIDTH, y, CHECKSUM_WIDTH, CHECKSUM_HEIGHT);
    // The findings, counted in their label, beside the checksum; as wide as the window lets them.
    const int findingsX = MARGIN + LABEL_WIDTH + CHECKSUM_WIDTH + GAP;
    place(IDC_STATION_FINDINGS_LABEL, findingsX, y, right - findingsX, LINE);
    place(IDC_STATION_FINDINGS, findingsX, y + LINE + 1, right - findingsX, FINDINGS_HEIGHT);
    y += std::max(CHECKSUM_HEIGHT, LINE + 1 + FINDINGS_HEIGHT) + GAP;
    // The file's SHA-256 (shortened; Copy takes it whole) and what its signature says.
    int x = MARGIN + LABEL_WIDTH;
    place(IDC_STATION_SHA256_LABEL, MARGIN, y + 3, LABEL_WIDTH, LINE);
    place(IDC_STATION_SHA256, x, y + 1, SHA256_WIDTH, EDIT_HEIGHT);
    x += SHA256_WIDTH + GAP;
    place(IDC_STATION_COPY_SHA256, x, y, COPY_WIDTH, BUTTON_HEIGHT);
    x += COPY_WIDTH + 2 * GAP;
    place(IDC_STATION_SIGNATURE, x, y + 3, right - x, LINE);
    y += BUTTON_HEIGHT + GAP;
    x = MARGIN;
    place(IDC_STATION_EXPECTED_LABEL, x, y + 2, EXPECTED_LABEL_WIDTH, LINE);
    x += EXPECTED_LABEL_WIDTH;
    place(IDC_STATION_EXPECTED, x, y, EXPECTED_WIDTH, EDIT_HEIGHT);
    x += EXPECTED_WIDTH + GAP;
    place(IDC_STATION_COPY_PIN, x, y - 1, COPY_WIDTH, BUTTON_HEIGHT);
    x += COPY_WIDTH + 2 * GAP;
    place(IDC_STATION_TARGET_LABEL, x, y + 2, TARGET_LABEL_WIDTH, LINE);
    x += TARGET_LABEL_WIDTH;
    place(IDC_STATION_TARGET, x, y, TARGET_WIDTH, EDIT_HEIGHT);
    place(IDC_STATION_STOP, right - BUTTON_WIDTH, y - 1, BUTTON_WIDTH, BUTTON_HEIGHT);
    place(IDC_STATION_START, right - 2 * BUTTON_WIDTH - GAP, y - 1, BUTTON_WIDTH, BUTTON_HEIGHT);
    y += BUTTON_HEIGHT + GAP;
    place(IDC_STATION_COUNTERS, MARGIN, y, inner, LINE);
    y += LINE + GAP;

    // Below the lists: the records' heading above the records, the status line (the lines its
    // text needs, wrapped, never cut) and Close beside its last line.
    const int bottom = h - MARGIN;
    const int closeY = bottom - BUTTON_HEIGHT;
    place(IDCANCEL, right - BUTTON_WIDTH, closeY, BUTTON_WIDTH, BUTTON_HEIGHT);
    const int statusWidth = inner - BUTTON_WIDTH - GAP;
    const int statusHeight = StatusHeight(statusWidth);
    const int statusY = bottom - statusHeight;
    place(IDC_STATION_STATUS, MARGIN, statusY, statusWidth, statusHeight);
    const int lists = std::max(std::min(closeY, statusY) - GAP - y - (LINE + GAP) - GAP, 0);
    const int rowsHeight = lists * ROWS_SHARE_PERCENT / 100;
    place(IDC_STATION_ROWS, MARGIN, y, inner, rowsHeight);
    y += rowsHeight + GAP;
    place(IDC_STATION_LOG, MARGIN, y, inner, LINE);
    y += LINE + GAP;
    place(IDC_STATION_RECORDS, MARGIN, y, inner, lists - rowsHeight);
    if (defer) ::EndDeferWindowPos(defer);

    // The rows' columns share the list's width; the single record column takes it whole.
    ShareColumns();
    const HWND records = GetDlgItem(IDC_STATION_RECORDS);
    RECT recordsClient;
    ::GetClientRect(records, &recordsClient);
    ::SendMessageW(records, LVM_SETCOLUMNWIDTH, 0, recordsClient.right);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CStationDlg::ShareColumns() {
    const HWND rows = GetDlgItem(IDC_STATION_ROWS);
    RECT client;
    ::GetClientRect(rows, &client);
    RECT margins{0, 0, CELL_MARGINS, 0};
    ::MapDialogRect(m_hWnd, &margins);
    int widths[ROW_COLUMNS] = {};
    for (int column = 0; column < ROW_COLUMNS; ++column)
        widths[column] = static_cast<int>(::SendMessageW(rows, LVM_GETCOLUMNWIDTH, column, 0));
    const auto share = [&](int column, int percent, int extra, auto text) {
        int needed = m_headingWidths[column];
        for (const StationScreenRow& row : m_shown.Rows)
            needed = std::max<int>(needed, StringWidth(rows, text(row)) + margins.right + extra);
        widths[column] =
            std::min(needed, std::max<int>(m_headingWidths[column], client.right * percent / 100));
    };
    share(ROW_PORT, STATION_PORT_SHARE_PERCENT, ICON_SIZE,
          [](const StationScreenRow& row) { return row.PortText; });
    share(ROW_NODE, STATION_NODE_SHARE_PERCENT, 0,
          [](const StationScreenRow& row) { return i18n::Tr(row.NodeText); });
    int others = 0;
    for (int column = 0; column < ROW_COLUMNS; ++column)
        if (column != ROW_STATE) others += widths[column];
    widths[ROW_STATE] = std::max<int>(client.right - others, m_headingWidths[ROW_STATE]);
    for (int column = 0; column < ROW_COLUMNS; ++column) {
        if (static_cast<int>(::SendMessageW(rows, LVM_GETCOLUMNWIDTH, column, 0)) != widths[column])
            ::SendMessageW(rows, LVM_SETCOLUMNWIDTH, column, widths[column]);
    }
}

int CStationDlg::StatusHeight(int width) const {
    const HWND status = GetDlgItem(IDC_STATION_STATUS);
    RECT box{0, 0, width, LINE};
    ::MapDialogRect(m_hWnd, &box);
    const int lineHeight = box.bottom;
    int lines = STATUS_MIN_LINES;
    if (const HDC dc = ::GetDC(status)) {
        const HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(status, WM_GETFONT, 0, 0)));
        // Measured as the static control draws it (SS_EDITCONTROL: a long word is broken too).
        const std::wstring text = WideFromUtf8(m_shown.Status);
        RECT needed{0, 0, box.right, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                    DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(status, dc);
        if (lineHeight > 0) lines = (needed.bottom + lineHeight - 1) / lineHeight;
    }
    return std::clamp(lines, STATUS_MIN_LINES, STATUS_MAX_LINES) * LINE;
}

void CStationDlg::LayoutAgain() {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    Layout(client.right, client.bottom);
}

HWND CStationDlg::CommandControl(StationCommand command) const {
    switch (command) {
        case StationCommand::Open:
            return GetDlgItem(IDC_STATION_OPEN);
        case StationCommand::Start:
            return GetDlgItem(IDC_STATION_START);
        case StationCommand::Stop:
            return GetDlgItem(IDC_STATION_STOP);
        case StationCommand::Close:
            return GetDlgItem(IDCANCEL);
        case StationCommand::None:
            break;
    }
    return nullptr;
}

void CStationDlg::SetText(int id, const std::string& text) {
    const HWND control = GetDlgItem(id);
    if (!control) return;
    const std::wstring wide = WideFromUtf8(text);
    // Unchanged texts are left alone: a redraw every tick must not flicker or move a caret.
    if (WideWindowText(control) != wide) ::SetWindowTextW(control, wide.c_str());
}

bool CStationDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    // A log-off or shutdown waits for the devices being written.
    if (HandleSessionEnd(m_hWnd, message, wParam, result)) return true;
    switch (message) {
        case DM_GETDEFID:
            // Enter in a field is IDOK (OnOK), never a command: the dialog manager makes the
            // default of a button the keyboard passes (Close among them) and leaves it so.
            ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, MAKELONG(IDOK, DC_HASDEFID));
            result = TRUE;
            return true;
        case WM_TIMER:
            if (wParam != STATION_TIMER_ID) return false;
            OnTimer();
            result = TRUE;
            return true;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) return false;
            Layout(LOWORD(lParam), HIWORD(lParam));
            result = TRUE;
            return true;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            if (m_minimum.cx > 0) info->ptMinTrackSize = {m_minimum.cx, m_minimum.cy};
            result = TRUE;
            return true;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_STATION_EXPECTED || LOWORD(wParam) == IDC_STATION_TARGET) {
                OnFieldCommand(LOWORD(wParam), HIWORD(wParam));
                return false;
            }
            if (HIWORD(wParam) != BN_CLICKED) return false;
            switch (LOWORD(wParam)) {
                case IDC_STATION_START:
                    OnStart();
                    break;
                case IDC_STATION_STOP:
                    OnStop();
                    break;
                case IDC_STATION_OPEN:
                    OnOpenFile();
                    break;
                case IDC_STATION_COPY_SHA256:
                    // Deliberately silent when another program holds the clipboard.
                    if (!m_shown.Sha256Full.empty())
                        (void)CopyToClipboard(m_hWnd, m_shown.Sha256Full);
                    break;
                case IDC_STATION_COPY_PIN:
                    // The pin whole, however its field shows it; as silent as the other Copy.
                    if (!m_shown.Expected.Text.empty())
                        (void)CopyToClipboard(m_hWnd, m_shown.Expected.Text);
                    break;
                default:
                    return false;
            }
            result = TRUE;
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code != NM_CUSTOMDRAW ||
                (header->idFrom != IDC_STATION_ROWS && header->idFrom != IDC_STATION_RECORDS))
                return false;
            // A dialog procedure answers a notification through DWLP_MSGRESULT.
            ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT,
                                OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC: {
            const HBRUSH brush =
                OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            if (!brush) return false;
            result = reinterpret_cast<INT_PTR>(brush);
            return true;
        }
        case WM_DESTROY:
            ::KillTimer(m_hWnd, STATION_TIMER_ID);
            return false;
        default:
            return false;
    }
}

void CStationDlg::OnFieldCommand(int id, int code) {
    const bool expected = id == IDC_STATION_EXPECTED;
    if (code == EN_CHANGE) {
        // Every change typed goes to the presenter, which keeps the field's text; a text the
        // redraw sets is the presenter's own (or its shortened form).
        if (m_bDrawingField) return;
        CDataExchange exchange(this, TRUE);
        std::string text;
        DDX_Text(&exchange, id, text);
        if (expected)
            m_pPresenter->EditExpected(text);
        else
            m_pPresenter->EditTarget(text);
    } else if (code == EN_SETFOCUS) {
        // With the keyboard a shortened value is whole, to read and select.
        DrawField(id, expected ? m_shown.Expected : m_shown.Target);
    } else if (code == EN_KILLFOCUS) {
        // Leaving the field takes its value.
        if (expected)
            m_pPresenter->CommitExpected();
        else
            m_pPresenter->CommitTarget();
        Redraw();
    }
}

void CStationDlg::OnOK() {
    const HWND focus = ::GetFocus();
    if (focus == GetDlgItem(IDC_STATION_EXPECTED))
        m_pPresenter->CommitExpected();
    else if (focus == GetDlgItem(IDC_STATION_TARGET))
        m_pPresenter->CommitTarget();
    Redraw();
}

void CStationDlg::OnStart() {
    (void)m_pPresenter->Start();  // a refusal is in the status line
    Redraw();
}

void CStationDlg::OnStop() {
    m_pPresenter->Stop();
    Redraw();
}

void CStationDlg::OnOpenFile() {
    if (!m_shown.OpenEnabled) return;
    CFileDialog chooser(TRUE, HEX_DEFAULT_EXTENSION, m_shown.FileName.c_str(),
                        OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, HEX_FILTER, this);
    if (chooser.DoModal() != IDOK) return;
    (void)m_pPresenter->Load(chooser.GetPathName());  // a failure is in the status line
    Redraw();
}

void CStationDlg::OnCancel() {
    switch (m_pPresenter->Close()) {
        case StationClose::Close:
            CDialog::OnCancel();
            return;
        case StationClose::Ask:
            if (AskToClose() && m_pPresenter->ConfirmClose()) {
                CDialog::OnCancel();
                return;
            }
            break;
        case StationClose::Refused:
            break;
    }
    Redraw();  // the status line says why the window stays
}

bool CStationDlg::AskToClose() {
    return MessageBox(STATION_CLOSE_QUESTION, STATION_CAPTION,
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CStationDlg::RingBell() { ::MessageBeep(MB_ICONHAND); }

void CStationDlg::OnTimer() {
    m_pPresenter->Tick();
    Redraw();
}

void CStationDlg::Redraw() {
    const StationScreen screen = m_pPresenter->Screen();
    if (screen.RingBell) RingBell();
    const bool statusMoved = screen.Status != m_shown.Status;
    m_shown = screen;

    SetText(IDC_STATION_FILE, screen.FileName);
    SetText(IDC_STATION_CHECKSUM, screen.Checksum);
    SetText(IDC_STATION_SHA256, screen.Sha256);
    SetText(IDC_STATION_SIGNATURE, i18n::Tr(screen.Signature));
    DrawFindings(screen);
    // The presenter's texts are English; names (the file, a node) are not texts of ours.
    SetText(IDC_STATION_COUNTERS, i18n::Tr(screen.Counters));
    SetText(IDC_STATION_LOG, i18n::Tr(screen.LogLine));
    SetText(IDC_STATION_STATUS, i18n::Tr(screen.Status));
    // A longer or shorter status line takes the lines it needs.
    if (statusMoved) LayoutAgain();
    DrawRows(screen);
    DrawRecords(screen);
    EnableControls(screen);
    DrawTips(screen);
    // The status line's colour comes with its painting: repaint it when the colour changes.
    if (screen.StatusIsError != m_bStatusRed) {
        m_bStatusRed = screen.StatusIsError;
        ::InvalidateRect(GetDlgItem(IDC_STATION_STATUS), nullptr, TRUE);
    }
}

void CStationDlg::DrawFindings(const StationScreen& screen) {
    SetText(IDC_STATION_FINDINGS_LABEL, i18n::Tr(screen.FindingsLabel));
    const HWND list = GetDlgItem(IDC_STATION_FINDINGS);
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    bool same = count == static_cast<int>(screen.Findings.size());
    for (int i = 0; same && i < count; ++i) {
        const int length = static_cast<int>(::SendMessageW(list, LB_GETTEXTLEN, i, 0));
        std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
        ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(std::max(length, 0)));
        same = text == WideFromUtf8(i18n::Tr(screen.Findings[static_cast<std::size_t>(i)]));
    }
    if (same) return;
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : screen.Findings)
        ::SendMessageW(list, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(WideFromUtf8(i18n::Tr(line)).c_str()));
}

void CStationDlg::DrawField(int id, const StationField& field) {
    const HWND edit = GetDlgItem(id);
    // Set only when the presenter's text differs from the field's (a value taken, or the command
    // line's): typing is never undone, and the caret stays where it is. A value shown shortened
    // is whole while the field has the keyboard. (The presenter keeps the field to its MaxChars,
    // its spaces not counted: the field sets no limit of its own, which would cut a pasted value
    // before its spaces are dropped.)
    const bool focused = ::GetFocus() == edit;
    const std::wstring before = WideWindowText(edit);
    m_bDrawingField = true;
    SetText(id, !field.Short.empty() && !focused ? field.Short : field.Text);
    m_bDrawingField = false;
    // A text set under the keyboard leaves the caret at its end, where typing goes on.
    if (focused && WideWindowText(edit) != before)
        ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    const bool readOnly = (::GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0;
    if (readOnly != field.ReadOnly)
        ::SendMessageW(edit, EM_SETREADONLY, field.ReadOnly ? TRUE : FALSE, 0);
    // What an empty field means, in grey (the edit control of Common Controls 6: the manifest).
    wchar_t cue[64] = {};
    const std::wstring wanted = WideFromUtf8(i18n::Tr(field.Cue));
    if (!::SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64) || wanted != cue)
        ::SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(wanted.c_str()));
}

void CStationDlg::DrawRows(const StationScreen& screen) {
    const HWND rows = GetDlgItem(IDC_STATION_ROWS);
    bool changed = SetItemCount(rows, static_cast<int>(screen.Rows.size()));
    bool names = changed;
    for (std::size_t i = 0; i < screen.Rows.size(); ++i) {
        const StationScreenRow& row = screen.Rows[i];
        const int item = static_cast<int>(i);
        // Names from the system and the device: short (escaped), whole in their tooltips.
        const bool port = SetCell(rows, item, ROW_PORT, row.PortText);
        const bool node = SetCell(rows, item, ROW_NODE, i18n::Tr(row.NodeText));
        names |= port || node;
        changed |= port || node;
        changed |= SetCell(rows, item, ROW_PROGRESS, row.ProgressText);
        changed |= SetCell(rows, item, ROW_STATE, i18n::Tr(row.StateText));
        changed |= SetCell(rows, item, ROW_SECONDS, row.SecondsText);
        changed |= SetItemIcon(rows, item, StationStateIcon(row.State));
    }
    // The columns share the width anew for names of other widths.
    if (names) ShareColumns();
    // The bars and colours are drawn from the screen: the list is painted again when a row
    // changed (a bar moves with its percentage), and not at all while nothing does (an idle
    // station).
    if (changed) ::InvalidateRect(rows, nullptr, FALSE);
}

void CStationDlg::DrawTips(const StationScreen& screen) {
    if (!m_hTips) return;
    std::vector<Tip> tips;
    const HWND rows = GetDlgItem(IDC_STATION_ROWS);
    for (std::size_t i = 0; i < screen.Rows.size(); ++i) {
        const StationScreenRow& row = screen.Rows[i];
        const int item = static_cast<int>(i);
        const struct {
            int column;
            std::string text;
        } cells[] = {{ROW_PORT, row.PortTip},
                     {ROW_NODE, i18n::Tr(row.NodeTip)},
                     {ROW_STATE, i18n::Tr(row.StateText)}};
        for (const auto& cell : cells) {
            tips.push_back({rows, TIP_CELLS + i * ROW_COLUMNS + static_cast<UINT_PTR>(cell.column),
                            CellRect(rows, item, cell.column), WideFromUtf8(cell.text)});
        }
    }
    // The pin whole, over its shortened form: its field is a tool while enabled; disabled it
    // takes no mouse, and its place in the dialog is.
    if (!screen.Expected.Short.empty()) {
        const HWND field = GetDlgItem(IDC_STATION_EXPECTED);
        const std::wstring whole = WideFromUtf8(screen.Expected.Text);
        RECT place;
        ::GetWindowRect(field, &place);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        tips.push_back({m_hWnd, reinterpret_cast<UINT_PTR>(field), RECT{}, whole});
        tips.push_back({m_hWnd, TIP_FIELD, place, whole});
    }
    if (tips == m_tips) return;
    for (Tip& tip : m_tips) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = tip.Window;
        tool.uId = tip.Id;
        ::SendMessageW(m_hTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    m_tips = std::move(tips);
    for (Tip& tip : m_tips) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        if (tip.Id == reinterpret_cast<UINT_PTR>(GetDlgItem(IDC_STATION_EXPECTED)))
            tool.uFlags |= TTF_IDISHWND;
        tool.hwnd = tip.Window;
        tool.uId = tip.Id;
        tool.rect = tip.Rect;
        tool.lpszText = tip.Text.data();  // the tooltip keeps a copy
        ::SendMessageW(m_hTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CStationDlg::DrawRecords(const StationScreen& screen) {
    const HWND records = GetDlgItem(IDC_STATION_RECORDS);
    SetItemCount(records, static_cast<int>(screen.Records.size()));
    bool changed = false;
    for (std::size_t i = 0; i < screen.Records.size(); ++i)
        changed |= SetCell(records, static_cast<int>(i), 0, i18n::Tr(screen.Records[i].Text));
    // The newest comes first, so every line moves down: the whole list is painted again (the
    // list's own repaint of a changed line is not always enough under Wine).
    if (changed) ::InvalidateRect(records, nullptr, TRUE);
}

void CStationDlg::EnableControls(const StationScreen& screen) {
    DrawField(IDC_STATION_EXPECTED, screen.Expected);
    DrawField(IDC_STATION_TARGET, screen.Target);
    const struct {
        int id;
        bool enable;
    } states[] = {
        {IDC_STATION_START, screen.StartEnabled},
        {IDC_STATION_STOP, screen.StopEnabled},
        {IDC_STATION_OPEN, screen.OpenEnabled},
        {IDC_STATION_COPY_SHA256, !screen.Sha256Full.empty()},
        {IDC_STATION_COPY_PIN, !screen.Expected.Text.empty()},
        {IDC_STATION_EXPECTED, screen.Expected.Enabled},
        {IDC_STATION_TARGET, screen.Target.Enabled},
        {IDCANCEL, screen.CloseEnabled},
    };
    bool focusLost = false;
    for (const auto& state : states) {
        const HWND control = GetDlgItem(state.id);
        const bool enabled = ::IsWindowEnabled(control) != FALSE;
        if (enabled == state.enable) continue;
        if (!state.enable && ::GetFocus() == control) focusLost = true;
        ::EnableWindow(control, state.enable ? TRUE : FALSE);
    }
    // A disabled control takes no keys: the keyboard goes to the command of the moment, never to
    // Close, so that the next Enter or Space does what the operator is about to do.
    if (focusLost) {
        if (const HWND next = CommandControl(screen.Focus))
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    }
}

HBRUSH CStationDlg::OnStaticColour(HDC dc, HWND control) {
    if (control != GetDlgItem(IDC_STATION_STATUS)) return nullptr;
    if (!m_bStatusRed) return nullptr;
    ::SetTextColor(dc, FAILED_COLOUR);
    ::SetBkMode(dc, TRANSPARENT);
    if (!m_hStatusBrush) m_hStatusBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    return m_hStatusBrush;
}

LRESULT CStationDlg::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    const bool rows = draw->nmcd.hdr.idFrom == IDC_STATION_ROWS;
    const auto item = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            if (rows) return CDRF_NOTIFYSUBITEMDRAW;
            if (item < m_shown.Records.size() && m_shown.Records[item].Unwritten)
                draw->clrText = FAILED_COLOUR;
            return CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            if (!rows || item >= m_shown.Rows.size()) return CDRF_DODEFAULT;
            if (draw->iSubItem == ROW_PROGRESS) {
                DrawProgressCell(draw);
                return CDRF_SKIPDEFAULT;
            }
            draw->clrText = draw->iSubItem == ROW_STATE ? StateColour(m_shown.Rows[item].State)
                                                        : ::GetSysColor(COLOR_WINDOWTEXT);
            return CDRF_DODEFAULT;
        default:
            return CDRF_DODEFAULT;
    }
}

// A progress cell: a bar over the cell's width, with its percentage on it.
void CStationDlg::DrawProgressCell(NMLVCUSTOMDRAW* draw) {
    const StationScreenRow& row = m_shown.Rows[static_cast<std::size_t>(draw->nmcd.dwItemSpec)];
    RECT cell{};
    cell.top = draw->iSubItem;
    cell.left = LVIR_BOUNDS;
    ::SendMessageW(draw->nmcd.hdr.hwndFrom, LVM_GETSUBITEMRECT, draw->nmcd.dwItemSpec,
                   reinterpret_cast<LPARAM>(&cell));
    const HDC dc = draw->nmcd.hdc;
    const HBRUSH window = ::GetSysColorBrush(COLOR_WINDOW);
    ::FillRect(dc, &cell, window);
    if (row.State == StationRowState::Waiting) return;
    RECT bar = cell;
    ::InflateRect(&bar, -2, -2);
    const HBRUSH background = ::CreateSolidBrush(BAR_BACKGROUND);
    ::FillRect(dc, &bar, background);
    ::DeleteObject(background);
    RECT done = bar;
    done.right =
        bar.left + static_cast<LONG>(static_cast<long long>(bar.right - bar.left) *
                                     std::clamp(row.Progress, 0, PROGRESS_DONE) / PROGRESS_DONE);
    const HBRUSH filled =
        ::CreateSolidBrush(row.State == StationRowState::Failed ? FAILED_COLOUR : BAR_COLOUR);
    ::FillRect(dc, &done, filled);
    ::DeleteObject(filled);
    const std::wstring text = WideFromUtf8(row.ProgressText);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bar,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace bravik
