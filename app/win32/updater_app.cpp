// The application object and the program's entry point: the main window, or with
// `--station FILE.hex [--log FILE] [--expect-checksum XXXX] [--count N]` the station window,
// already started once the file has loaded without findings.
#include "app/win32/updater_app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "encoding/win32/wide_text.h"
#include "flash/process_setup.h"
#include "ui/station.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/station_dialog.h"

namespace bravik {
namespace {

// The arguments after the program's name, from the wide command line (a name in any language
// arrives whole); none when the system cannot split it.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace

BOOL CZR417UpdaterApp::InitInstance() {
    std::string error;
    bool asked = false;
    const std::optional<StationOptions> station = ParseStationArguments(Arguments(), error, asked);
    if (!error.empty()) {
        // A window program has no terminal to print on: the mistake is shown in a box.
        ::MessageBoxW(nullptr, WideFromUtf8(error).c_str(),
                      WideFromUtf8(GetApplicationName()).c_str(), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (station) {
        CStationDlg dlg(*station, true);
        m_pMainWnd = &dlg;
        (void)dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
    // Without --station, no other setting: the main dialog is the whole program.
    CZR417UpdaterDlg dlg;
    m_pMainWnd = &dlg;
    (void)dlg.DoModal();
    m_pMainWnd = nullptr;  // the dialog ends with this scope
    return FALSE;
}

namespace {
CZR417UpdaterApp theApp;  // the one application object, constructed before the entry point
}

}  // namespace bravik

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Standard streams that go somewhere, as for every program that writes devices.
    if (!bravik::flash::SetUpProcess()) return 1;
    bravik::CWinApp* app = bravik::AfxGetApp();
    // InitInstance false: end without a message loop of the application's own.
    if (app) (void)app->InitInstance();
    return 0;
}
