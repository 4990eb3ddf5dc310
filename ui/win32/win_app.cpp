// The application object's registration and the application name.
#include "ui/win32/win_app.h"

#include "encoding/win32/wide_text.h"
#include "ui/win32/dialog.h"

namespace bravik {
namespace {

// The constructor and destructor of CWinApp maintain this one pointer, and the accessors read it;
// the main window's handle exists only once an application object is registered and its m_pMainWnd
// is set.
CWinApp* g_pApp = nullptr;

std::string ModuleBaseName() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = Utf8FromWide(std::wstring_view(path, length < MAX_PATH ? length : MAX_PATH));
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The folder goes first, so that a dot in a folder's name cannot cut here:
    // "C:\v1.2\Bravik.exe" becomes "Bravik.exe", then "Bravik".
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    // Clears only its own registration; one made by a later object stays.
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

HWND GetMainWindowHandle() {
    if (!g_pApp || !g_pApp->m_pMainWnd) return nullptr;
    return g_pApp->m_pMainWnd->m_hWnd;
}

const std::string& GetApplicationName() {
    static const std::string name = ModuleBaseName();
    return name;
}

HINSTANCE GetResourceInstance() { return ::GetModuleHandleA(nullptr); }

}  // namespace bravik
