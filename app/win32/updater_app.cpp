// The application object and the program's entry point.
#include "app/win32/updater_app.h"

#include "ui/win32/main_dialog.h"

namespace bravik {

BOOL CZR417UpdaterApp::InitInstance() {
    // No settings, no command line: the dialog is the whole program.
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
    bravik::CWinApp* app = bravik::AfxGetApp();
    // InitInstance false: end without a message loop of the application's own.
    if (app) (void)app->InitInstance();
    return 0;
}
