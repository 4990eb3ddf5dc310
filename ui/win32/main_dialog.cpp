// CZR417UpdaterDlg: start-up of the window, its commands, and the Win32 side of the download run.
#include "ui/win32/main_dialog.h"

#include <commctrl.h>

#include <functional>

#include "ui/win32/about_dialog.h"
#include "image/firmware_image.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

// OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, and neither OFN_FILEMUSTEXIST nor OFN_PATHMUSTEXIST:
// a name that does not exist yet is accepted.
constexpr DWORD FILE_CHOOSER_FLAGS = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr const char* HEX_DEFAULT_EXTENSION = "*.hex";
constexpr const char* HEX_FILTER = "Firmware Update File (*.hex)|*.hex|All files (*.*)|*.*||";
constexpr const char* BIN_DEFAULT_EXTENSION = "*.bin";
constexpr const char* BIN_FILTER = "ZR417 Firmware Update File (*.bin)|*.bin|All files (*.*)|*.*||";
constexpr UINT SYSTEM_COMMAND_MASK = 0xFFF0;
constexpr int ABOUT_TEXT_SIZE = 256;

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<ChildHandle>*>(param)->push_back(
        reinterpret_cast<ChildHandle>(child));
    return TRUE;  // every child, descendants and hidden ones included
}

HWND ToWindow(ChildHandle child) { return reinterpret_cast<HWND>(child); }

}  // namespace

CZR417UpdaterDlg::CZR417UpdaterDlg(CDialog* pParent, CHidPlatform& platform, CPause& pause)
    : CDialog(IDD_ZR417UPDATER_DIALOG, pParent),
      CDownloadRun(static_cast<CWindowPort&>(*this), platform, pause),
      m_hIcon(::LoadIconA(GetResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

// The icon came from LoadIcon (a shared icon): it is not destroyed.
CZR417UpdaterDlg::~CZR417UpdaterDlg() = default;

void CZR417UpdaterDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_STATIC_PERCENT, m_strPercent);
    DDX_Text(pDX, IDC_EDIT_FILENAME, m_strFileName);
    DDX_Text(pDX, IDC_STATIC_CHECKSUM, m_strChecksum);
}

BOOL CZR417UpdaterDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (const HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE)) {
        char about[ABOUT_TEXT_SIZE] = {};
        if (::LoadStringA(GetResourceInstance(), IDS_ABOUTBOX, about, ABOUT_TEXT_SIZE) > 0 &&
            about[0] != '\0') {
            ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    // One icon, loaded at the large size, serves the caption and the taskbar.
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;  // the focus goes to "Download"
}

bool CZR417UpdaterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((static_cast<UINT>(wParam) & SYSTEM_COMMAND_MASK) != IDM_ABOUTBOX) return false;
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            result = TRUE;
            return true;
        case WM_PAINT:
            if (!::IsIconic(m_hWnd)) return false;
            OnPaint();
            result = TRUE;
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(OnQueryDragIcon());
            return true;
        case WM_TIMER:
            if (!OnTimer(static_cast<UINT_PTR>(wParam))) return false;
            result = TRUE;
            return true;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return false;
            switch (LOWORD(wParam)) {
                case IDC_BUTTON_OPENFILE: OnOpenFile(); break;
                case IDC_BUTTON_SAVEAS: OnSaveAs(); break;
                case IDC_BUTTON_OPENHEXFILE: OnOpenHexFile(); break;
                default: return false;
            }
            result = TRUE;
            return true;
        case WM_PORT_CALL:
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            result = TRUE;
            return true;
        default:
            return false;
    }
}

void CZR417UpdaterDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & SYSTEM_COMMAND_MASK) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
}

void CZR417UpdaterDlg::OnPaint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    const int x = MinimizedIconOrigin(rect.right - rect.left, cxIcon);
    const int y = MinimizedIconOrigin(rect.bottom - rect.top, cyIcon);
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
}

HCURSOR CZR417UpdaterDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CZR417UpdaterDlg::OnOpenFile() { OpenHexFileCommand(); }

void CZR417UpdaterDlg::OnOpenHexFile() { OpenHexFileCommand(); }

void CZR417UpdaterDlg::OpenHexFileCommand() {
    // Between Download and the disabling of the controls the buttons still work; the image
    // must not change under a run.
    if (IsRunActive()) return;
    CFileDialog chooser(TRUE, HEX_DEFAULT_EXTENSION, m_strFileName.c_str(), FILE_CHOOSER_FLAGS,
                        HEX_FILTER, this);
    if (chooser.DoModal() != IDOK) return;
    m_strFileName = chooser.GetPathName();
    // A file that cannot be opened leaves the image as it was; its checksum is shown all the
    // same. A reading that stops part-way throws, and the dispatch reports it.
    (void)m_downloader.LoadHexFile(m_strFileName);
    m_strChecksum = FormatChecksum(m_downloader.GetChecksum());
    UpdateData(FALSE);
}

void CZR417UpdaterDlg::OnSaveAs() {
    if (IsRunActive()) return;
    // An open chooser, as for the HEX file: a name that does not exist yet is accepted.
    CFileDialog chooser(TRUE, BIN_DEFAULT_EXTENSION, m_strFileName.c_str(), FILE_CHOOSER_FLAGS,
                        BIN_FILTER, this);
    if (chooser.DoModal() != IDOK) return;
    UpdateData(TRUE);
    m_strFileName = chooser.GetPathName();
    (void)m_downloader.SaveBinFile(m_strFileName);
    UpdateData(FALSE);
}

void CZR417UpdaterDlg::OnOK() {
    // A second Download before the first run has disabled the controls is refused.
    if (IsRunActive()) return;
    UpdateData(TRUE);
    (void)StartRun();  // a thread that cannot be started: nothing happens
}

void CZR417UpdaterDlg::OnCancel() {
    // The worker uses this dialog and its CDownloader until its run ends; closing is refused
    // meanwhile, without waiting for it.
    if (IsRunActive()) {
        ::MessageBeep(MB_OK);
        return;
    }
    CDialog::OnCancel();
}

bool CZR417UpdaterDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != DOWNLOAD_TIMER_ID) return false;
    // A tick already queued when the run stopped the timer leaves the bar at its final 10000.
    if (m_bTimerRunning) CDownloadRun::OnTimer(static_cast<unsigned>(nIDEvent));
    return false;  // default processing follows, for every tick
}

template <typename Request>
void CZR417UpdaterDlg::OnDialogThread(Request&& request) {
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
        request();
        return;
    }
    // SendMessage returns only once the dialog's thread has run the request, in call order.
    std::function<void()> call(std::forward<Request>(request));
    ::SendMessageA(m_hWnd, WM_PORT_CALL, 0, reinterpret_cast<LPARAM>(&call));
}

std::vector<ChildHandle> CZR417UpdaterDlg::GetChildWindows() {
    std::vector<ChildHandle> children;
    OnDialogThread([&] {
        ::EnumChildWindows(m_hWnd, &CollectChild, reinterpret_cast<LPARAM>(&children));
    });
    return children;
}

bool CZR417UpdaterDlg::IsChildEnabled(ChildHandle child) {
    bool enabled = false;
    OnDialogThread([&] { enabled = ::IsWindowEnabled(ToWindow(child)) != FALSE; });
    return enabled;
}

void CZR417UpdaterDlg::EnableChild(ChildHandle child, bool enable) {
    OnDialogThread([&] { ::EnableWindow(ToWindow(child), enable ? TRUE : FALSE); });
}

void CZR417UpdaterDlg::SetBarRange(int minimum, int maximum) {
    OnDialogThread([&] {
        ::SendMessageA(m_progress.m_hWnd, PBM_SETRANGE, 0,
                       MAKELPARAM(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
    });
}

void CZR417UpdaterDlg::SetBarPos(int position) {
    OnDialogThread([&] { m_progress.SetPos(position); });
}

void CZR417UpdaterDlg::StartTimer(unsigned id, std::chrono::milliseconds period) {
    OnDialogThread([&] {
        m_bTimerRunning = true;
        // Not checked: without ticks the bar simply jumps to full at the end.
        (void)::SetTimer(m_hWnd, id, static_cast<UINT>(period.count()), nullptr);
    });
}

void CZR417UpdaterDlg::StopTimer(unsigned id) {
    OnDialogThread([&] {
        ::KillTimer(m_hWnd, id);
        m_bTimerRunning = false;
    });
}

void CZR417UpdaterDlg::ShowMessage(const std::string& text) {
    OnDialogThread([&] { MessageBox(text.c_str()); });
}

}  // namespace bravik
