// CZR417UpdaterApp: the application object of Bravik.exe. Its InitInstance runs the main dialog
// (or, with --station, the station window) modally and returns false, so the program ends when
// the dialog ends; a command line that only asks (--help, --version) or has a mistake ends it
// at once, with the status ExitCode gives.
#pragma once

#include "ui/win32/win_app.h"

namespace bravik {

class CZR417UpdaterApp : public CWinApp {
public:
    BOOL InitInstance() override;
    // The program's exit status once InitInstance has returned.
    int ExitCode() const { return m_nExitCode; }

private:
    int m_nExitCode = 0;
};

}  // namespace bravik
