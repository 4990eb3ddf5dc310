// CWinApp: the application object of the Win32 front end. One static instance per program; the
// entry point (app/win32) runs its InitInstance and ends the program when that returns.
#pragma once

#include <windows.h>

#include <string>

namespace bravik {

class CDialog;

class CWinApp {
public:
    // Registers this object as the program's one application object.
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs the program; false ends it without a message loop of the application's own.
    virtual BOOL InitInstance() { return FALSE; }

    // The main window: owner of dialogs run without a parent. Set by InitInstance.
    CDialog* m_pMainWnd = nullptr;
};

// The application object, or nullptr when none exists (tests).
CWinApp* AfxGetApp();
// The main window's handle, or nullptr when there is none (yet).
HWND GetMainWindowHandle();
// The executable file's name without folder and extension (UTF-8): the title of every message
// box.
const std::string& GetApplicationName();
// The module that holds the program's resources (the executable).
HINSTANCE GetResourceInstance();

}  // namespace bravik
