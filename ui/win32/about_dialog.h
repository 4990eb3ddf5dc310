// CAboutDlg: the About box (dialog template 100): icon, name, rights notice and OK.
#pragma once

#include "ui/win32/dialog.h"

namespace bravik {

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    // Nothing is bound: every exchange succeeds without touching a control.
    void DoDataExchange(CDataExchange* pDX) override;
};

}  // namespace bravik
