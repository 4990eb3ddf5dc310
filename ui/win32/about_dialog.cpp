// CAboutDlg: the dialog defaults do everything (OK and Esc end it).
#include "ui/win32/about_dialog.h"

#include "ui/win32/resource.h"

namespace bravik {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

}  // namespace bravik
