// CDialog: a modal dialog on the plain Win32 dialog manager, with data exchange, owned message
// boxes and the message dispatch that turns an exception escaping a handler into an error box.
// Everything here runs on the thread that runs the dialog, unless said otherwise.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace bravik {

class CDialog;

// One data exchange: which dialog and in which direction.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
        : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
};

// A progress bar control (msctls_progress32), attached to its window by DDX_Control.
class CProgressCtrl {
public:
    HWND m_hWnd = nullptr;
    // The position, sent straight to the control's window.
    void SetPos(int position);
};

// Copies the text of control `id` into `value` (saving) or `value` into the control; `value` is
// UTF-8, the control holds any character.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// Attaches `control` to control `id` the first time; later exchanges leave it as it is.
void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& control);

class CDialog {
public:
    // A dialog from template resource `templateId` of the executable. Without a parent, the
    // application's main window (when there is one, and it is not this dialog) owns it.
    explicit CDialog(UINT templateId, CDialog* pParentWnd = nullptr);
    // A dialog from a template in memory (DLGTEMPLATE or DLGTEMPLATEEX), which must outlive
    // DoModal.
    explicit CDialog(const void* pTemplate, CDialog* pParentWnd = nullptr);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Creates the window from the template, calls OnInitDialog, centres and shows the window and
    // dispatches its messages until EndDialog; the owner is disabled meanwhile. Returns the
    // EndDialog result, or -1 when the window cannot be created.
    INT_PTR DoModal();
    void EndDialog(int nResult);

    // Runs DoDataExchange; always TRUE (nothing is validated).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // A message box owned by this dialog and modal to it; the title is the application name
    // unless `caption` is given (both UTF-8). Any thread; returns once the box is dismissed.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    HWND m_hWnd = nullptr;

protected:
    // The first data exchange (members to controls); TRUE lets the dialog manager set the focus.
    virtual BOOL OnInitDialog();
    // The template's caption and control texts in the operator's language (before OnInitDialog).
    static void TranslateTemplateTexts(HWND dialog);
    virtual void DoDataExchange(CDataExchange*) {}
    // IDOK: data exchange, then EndDialog(IDOK). IDCANCEL: EndDialog(IDCANCEL).
    virtual void OnOK();
    virtual void OnCancel();
    // The message map of a derived dialog: true when handled, with the dialog procedure's
    // result in `result` (for most messages TRUE; for the few that return a value, the value).
    // Unhandled messages reach the default processing of the dialog manager.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    // Reports an exception that escaped a handler: an error box with a stop icon and the
    // application name as title. The dialog stays open.
    virtual void ReportException(const std::exception* error);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    HWND OwnerWindow() const;
    void CenterWindow();

    UINT m_nIDTemplate = 0;
    const void* m_pTemplate = nullptr;
    CDialog* m_pParentWnd = nullptr;
};

}  // namespace bravik
