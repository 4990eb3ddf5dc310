// CZR417UpdaterApp: the application object of Bravik.exe. Its InitInstance runs the main dialog
// (or, with --station, the station window) modally and returns false, so the program ends when
// the dialog ends.
#pragma once

#include "ui/win32/win_app.h"

namespace bravik {

class CZR417UpdaterApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

}  // namespace bravik
