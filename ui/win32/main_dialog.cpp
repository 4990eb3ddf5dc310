// CZR417UpdaterDlg: start-up of the window, its commands, and the Win32 side of the download run.
#include "ui/win32/main_dialog.h"

#include <commctrl.h>

#include <functional>
#include <system_error>

#include "encoding/win32/wide_text.h"
#include "i18n/translate.h"
#include "image/bin_writer.h"
#include "image/errors.h"
#include "image/firmware_image.h"
#include "ui/messages.h"
#include "ui/named_file.h"
#include "ui/station_texts.h"
#include "ui/texts.h"
#include "ui/win32/about_dialog.h"
#include "ui/win32/clipboard.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/session_end.h"
#include "ui/win32/station_dialog.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

// OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, and neither OFN_FILEMUSTEXIST nor OFN_PATHMUSTEXIST:
// a name that does not exist yet is accepted.
constexpr DWORD FILE_CHOOSER_FLAGS = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr UINT SYSTEM_COMMAND_MASK = 0xFFF0;
constexpr int ABOUT_TEXT_SIZE = 256;

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;  // every child, descendants and hidden ones included
}

}  // namespace

CZR417UpdaterDlg::CZR417UpdaterDlg(CDialog* pParent, CHidPlatform& platform, CPause& pause)
    : CDialog(IDD_ZR417UPDATER_DIALOG, pParent),
      m_hIcon(::LoadIconA(GetResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME))),
      m_platform(platform),
      m_run(static_cast<CWindowPort&>(*this), {&platform, &pause}) {}

// The icon came from LoadIcon (a shared icon): it is not destroyed. A target watch still running
// (the window was never destroyed normally) is stopped first: it uses the platform and posts to us.
CZR417UpdaterDlg::~CZR417UpdaterDlg() { m_pTargetWatch.reset(); }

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
        // The station comes before the About item, which stays the menu's last.
        ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(systemMenu, MF_STRING, IDM_STATION,
                      WideFromUtf8(i18n::Tr(STATION_ITEM)).c_str());
        char about[ABOUT_TEXT_SIZE] = {};
        if (::LoadStringA(GetResourceInstance(), IDS_ABOUTBOX, about, ABOUT_TEXT_SIZE) > 0 &&
            about[0] != '\0') {
            ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX,
                          WideFromUtf8(i18n::Tr(about)).c_str());
        }
    }

    // One icon, loaded at the large size, serves the caption and the taskbar.
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    StartDeviceWatch();
    // Download has the focus, although the file box comes first in the Tab order.
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(IDOK)), TRUE);
    return FALSE;
}

bool CZR417UpdaterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    // A log-off or shutdown waits for the devices being written.
    if (HandleSessionEnd(m_hWnd, message, wParam, result)) return true;
    switch (message) {
        case WM_SYSCOMMAND:
            if ((static_cast<UINT>(wParam) & SYSTEM_COMMAND_MASK) != IDM_ABOUTBOX &&
                (static_cast<UINT>(wParam) & SYSTEM_COMMAND_MASK) != IDM_STATION)
                return false;
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            result = TRUE;
            return true;
        case WM_HELP:
            // F1 opens the About box, as on Linux.
            OnSysCommand(IDM_ABOUTBOX, 0);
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
                case IDC_BUTTON_OPENFILE:
                    OnOpenFile();
                    break;
                case IDC_BUTTON_SAVEAS:
                    OnSaveAs();
                    break;
                case IDC_BUTTON_OPENHEXFILE:
                    OnOpenHexFile();
                    break;
                case IDC_BUTTON_COPY_SHA256:
                    OnCopySha256();
                    break;
                default:
                    return false;
            }
            result = TRUE;
            return true;
        case WM_PORT_CALL:
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            result = TRUE;
            return true;
        case WM_DEVICES_SCANNED:
            OnDevicesScanned();
            result = TRUE;
            return true;
        case WM_DESTROY:
            StopDeviceWatch();
            return false;
        default:
            return false;
    }
}

void CZR417UpdaterDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & SYSTEM_COMMAND_MASK) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
    if ((nID & SYSTEM_COMMAND_MASK) == IDM_STATION && !m_run.IsRunActive()) {
        // The station takes the file named in the box (loaded afresh: it keeps its own image)
        // and flashes through the same platform; it is modal, so the two never write together.
        UpdateData(TRUE);
        StationOptions options;
        options.HexPath = m_strFileName;
        flash::SessionSeams seams;
        seams.Job.Platform = &m_platform;
        CStationDlg station(std::move(options), false, std::move(seams), this);
        (void)station.DoModal();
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
    if (m_run.IsRunActive()) return;
    CFileDialog chooser(TRUE, HEX_DEFAULT_EXTENSION, m_strFileName.c_str(), FILE_CHOOSER_FLAGS,
                        HEX_FILTER, this);
    if (chooser.DoModal() != IDOK) return;
    m_strFileName = chooser.GetPathName();
    // Enter then starts Download, whichever button the chooser was opened with.
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(IDOK)), TRUE);
    // A file that cannot be opened leaves the image as it was; its checksum is shown all the
    // same. A reading that stops part-way is reported, and the screen keeps what it showed.
    RunFileCommand(MSG_FILE_NOT_READ, [this] { (void)LoadNamedFile(false); });
}

bool CZR417UpdaterDlg::LoadNamedFile(bool reportOpenFailure) {
    std::error_code openError;
    const bool loaded = m_run.LoadHexFile(m_strFileName, &openError);
    if (loaded) m_strSavedPath.clear();  // the image is the file's now
    m_strChecksum = FormatChecksum(m_run.GetChecksum());
    UpdateData(FALSE);
    ShowFileFacts();
    if (!loaded && reportOpenFailure) {
        MessageBox(DescribeOpenFailure(m_strFileName, openError).c_str(), nullptr,
                   MB_OK | MB_ICONSTOP);
    }
    if (loaded && m_run.GetFirmware().HasFindings()) {
        MessageBox(DescribeFindings(m_strFileName, m_run.GetFirmware().GetDiagnosis()).c_str(),
                   nullptr, MB_OK | MB_ICONWARNING);
    }
    return loaded;
}

void CZR417UpdaterDlg::ShowFileFacts() {
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SHA256, WideFromUtf8(m_run.GetShortSha256()).c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SIGNATURE,
                      WideFromUtf8(i18n::Tr(m_run.GetSignatureLine())).c_str());
    ::EnableWindow(GetDlgItem(IDC_BUTTON_COPY_SHA256), !m_run.GetFileSha256().empty());
}

void CZR417UpdaterDlg::OnCopySha256() {
    // Deliberately silent when another program holds the clipboard: pressing again is the cure.
    if (!m_run.GetFileSha256().empty()) (void)CopyToClipboard(m_hWnd, m_run.GetFileSha256());
}

void CZR417UpdaterDlg::RunFileCommand(const char* headline, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        MessageBox(DescribeCommandFailure(headline, error).c_str(), nullptr, MB_OK | MB_ICONSTOP);
    }
}

void CZR417UpdaterDlg::OnSaveAs() {
    if (m_run.IsRunActive()) return;
    // An open chooser, as for the HEX file: a name that does not exist yet is accepted.
    CFileDialog chooser(TRUE, BIN_DEFAULT_EXTENSION, m_strFileName.c_str(), FILE_CHOOSER_FLAGS,
                        BIN_FILTER, this);
    if (chooser.DoModal() != IDOK) return;
    UpdateData(TRUE);
    m_strFileName = chooser.GetPathName();
    RunFileCommand(MSG_IMAGE_NOT_WRITTEN, [this] {
        try {
            WriteBinFile(m_strFileName, m_run.GetImage());
            m_strSavedPath = m_strFileName;
        } catch (const CFileOpenError&) {
            // Deliberately silent, as the window has always been; a write that fails is not.
        }
        UpdateData(FALSE);
    });
}

void CZR417UpdaterDlg::OnOK() {
    // A second Download before the first run has disabled the controls is refused.
    if (m_run.IsRunActive()) return;
    UpdateData(TRUE);
    switch (BeforeRun(m_strFileName, m_run.GetFirmware(), m_strSavedPath)) {
        case EBeforeRun::Start:
            break;
        case EBeforeRun::RefuseNoFile:
            MessageBox(MSG_NO_FILE, nullptr, MB_OK | MB_ICONSTOP);
            return;
        case EBeforeRun::ReloadChangedFile:
            // Rewritten since it was loaded: the operator sees what it holds now, and the next
            // Download sends that.
            RunFileCommand(MSG_FILE_NOT_READ, [this] { (void)LoadNamedFile(true); });
            return;
        case EBeforeRun::LoadNamedFile: {
            bool loaded = false;
            RunFileCommand(MSG_FILE_NOT_READ, [&] { loaded = LoadNamedFile(true); });
            if (!loaded) return;
            break;
        }
    }
    (void)m_run.StartRun();  // a thread that cannot be started: nothing happens
}

void CZR417UpdaterDlg::OnCancel() {
    // The worker uses this dialog and the image until its run ends; closing is refused
    // meanwhile, without waiting for it.
    if (m_run.IsRunActive()) {
        ::MessageBeep(MB_OK);
        return;
    }
    CDialog::OnCancel();
}

bool CZR417UpdaterDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != DOWNLOAD_TIMER_ID) return false;
    // A tick already queued when the run stopped the timer leaves the bar at its final 10000.
    if (m_bTimerRunning) m_run.OnTimer(static_cast<unsigned>(nIDEvent));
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

void CZR417UpdaterDlg::SetBusy(bool busy) {
    OnDialogThread([&] {
        if (busy) {
            m_savedStates.clear();
            std::vector<HWND> children;
            ::EnumChildWindows(m_hWnd, &CollectChild, reinterpret_cast<LPARAM>(&children));
            for (HWND child : children) {
                // Read before the disabling, so that the record holds the state from before.
                m_savedStates.emplace_back(child, ::IsWindowEnabled(child) != FALSE);
                if (child != m_progress.m_hWnd) ::EnableWindow(child, FALSE);
            }
            return;
        }
        for (const auto& [child, enabled] : m_savedStates)
            ::EnableWindow(child, enabled ? TRUE : FALSE);
        m_savedStates.clear();
    });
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

void CZR417UpdaterDlg::ShowMessage(const std::string& text, EMessageIcon icon) {
    const UINT type =
        MB_OK | (icon == EMessageIcon::Information ? MB_ICONINFORMATION : MB_ICONSTOP);
    OnDialogThread([&] { MessageBox(text.c_str(), nullptr, type); });
}

bool CZR417UpdaterDlg::AskYesNo(const std::string& text) {
    bool yes = false;
    OnDialogThread([&] {
        yes = MessageBox(text.c_str(), nullptr, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
    });
    return yes;
}

void CZR417UpdaterDlg::StartDeviceWatch() {
    // The line is right at once; the engine's watch (device notifications, with a rescan every
    // second) then reports each change from its own thread: the latest list is kept here and a
    // message tells the dialog's thread to show it.
    m_deviceLine.Update(ListTargetPlaces(m_platform));
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_DEVICE,
                      WideFromUtf8(i18n::Tr(m_deviceLine.GetText())).c_str());
    try {
        m_pTargetWatch = std::make_unique<flash::CTargetWatch>(
            [this, window = m_hWnd](const std::vector<flash::PresentTarget>& present) {
                std::vector<std::string> places = TargetPlaces(present);
                {
                    std::lock_guard lock(m_scanMutex);
                    m_scannedTargets = std::move(places);
                }
                ::PostMessageA(window, WM_DEVICES_SCANNED, 0, 0);
            },
            m_platform);
    } catch (const std::system_error&) {
        // No thread: the line stays as it was at the start.
    }
}

void CZR417UpdaterDlg::StopDeviceWatch() {
    // Joins the watch's thread: nothing is posted after this, and a posted message still queued
    // goes with the window.
    m_pTargetWatch.reset();
}

void CZR417UpdaterDlg::OnDevicesScanned() {
    std::vector<std::string> targets;
    {
        std::lock_guard lock(m_scanMutex);
        targets = m_scannedTargets;
    }
    if (m_deviceLine.Update(targets))
        ::SetDlgItemTextW(m_hWnd, IDC_STATIC_DEVICE,
                          WideFromUtf8(i18n::Tr(m_deviceLine.GetText())).c_str());
}

}  // namespace bravik
