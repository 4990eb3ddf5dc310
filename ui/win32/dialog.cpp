// CDialog over DialogBoxIndirectParamW/DialogBoxParamW: dispatch, data exchange, centring and
// the error box for an exception that escapes a handler. The windows are wide (their controls keep
// any character); texts are UTF-8 on our side and converted at each call.
#include "ui/win32/dialog.h"

#include <commctrl.h>

#include <string_view>
#include <vector>

#include "encoding/win32/wide_text.h"
#include "i18n/translate.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

constexpr const char* UNKNOWN_ERROR_TEXT = "An unexpected error stopped the command.";

void RegisterCommonControlsOnce() {
    // The progress bar's window class lives in comctl32 and must be registered before a
    // template that uses it is created.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)registered;
}

}  // namespace

void CProgressCtrl::SetPos(int position) {
    ::SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
    const HWND control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!control) return;
    if (pDX->m_bSaveAndValidate) {
        const int length = ::GetWindowTextLengthW(control);
        std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
        const int copied = ::GetWindowTextW(control, text.data(), length + 1);
        value = Utf8FromWide(
            std::wstring_view(text.data(), copied > 0 ? static_cast<std::size_t>(copied) : 0));
    } else {
        ::SetWindowTextW(control, WideFromUtf8(value).c_str());
    }
}

void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& control) {
    if (!control.m_hWnd) control.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(id);
}

CDialog::CDialog(UINT templateId, CDialog* pParentWnd)
    : m_nIDTemplate(templateId), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(const void* pTemplate, CDialog* pParentWnd)
    : m_pTemplate(pTemplate), m_pParentWnd(pParentWnd) {}

HWND CDialog::OwnerWindow() const {
    if (m_pParentWnd) return m_pParentWnd->m_hWnd;
    const CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd != this) return app->m_pMainWnd->m_hWnd;
    return nullptr;
}

INT_PTR CDialog::DoModal() {
    RegisterCommonControlsOnce();
    const HWND owner = OwnerWindow();
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    INT_PTR result;
    if (m_pTemplate) {
        result = ::DialogBoxIndirectParamW(GetResourceInstance(),
                                           static_cast<LPCDLGTEMPLATEW>(m_pTemplate), owner,
                                           &CDialog::DialogProc, self);
    } else {
        result = ::DialogBoxParamW(GetResourceInstance(), MAKEINTRESOURCEW(m_nIDTemplate), owner,
                                   &CDialog::DialogProc, self);
    }
    m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

int CDialog::MessageBox(const char* text, const char* caption, UINT type) {
    // Texts come in English (as the run records them) and are shown in the operator's language.
    return ::MessageBoxW(m_hWnd, WideFromUtf8(i18n::Tr(text)).c_str(),
                         WideFromUtf8(i18n::Tr(caption ? caption : GetApplicationName())).c_str(),
                         type);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

void CDialog::ReportException(const std::exception* error) {
    const char* text =
        error && error->what() && *error->what() ? error->what() : UNKNOWN_ERROR_TEXT;
    ::MessageBoxW(m_hWnd, WideFromUtf8(text).c_str(), WideFromUtf8(GetApplicationName()).c_str(),
                  MB_OK | MB_ICONSTOP);
}

void CDialog::CenterWindow() {
    RECT window;
    if (!::GetWindowRect(m_hWnd, &window)) return;
    RECT area;
    const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    // Over an owner near the screen's edge, stay inside the work area.
    RECT work;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// A label whose translation is longer than the template's place for it grows to the right, as far
// as its text needs: a longer word stays whole (the places keep the English layout).
void WidenLabelToFit(HWND control, const std::wstring& text) {
    wchar_t kind[16] = {};
    ::GetClassNameW(control, kind, 16);
    if (std::wstring_view(kind) != L"Static" || !::GetParent(control)) return;
    std::wstring shown = text;
    std::erase(shown, L'&');
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    RECT place{};
    ::GetWindowRect(control, &place);
    if (extent.cx <= place.right - place.left) return;
    ::SetWindowPos(control, nullptr, 0, 0, extent.cx, place.bottom - place.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets a window's text to the operator's language, when the catalogue has it.
void TranslateWindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    const std::string english = Utf8FromWide(text);
    const std::string shown = i18n::Tr(english);
    if (shown == english) return;  // English keeps the template exactly as it is
    const std::wstring wide = WideFromUtf8(shown);
    ::SetWindowTextW(window, wide.c_str());
    WidenLabelToFit(window, wide);
}

BOOL CALLBACK TranslateChild(HWND child, LPARAM) {
    TranslateWindowText(child);
    return TRUE;
}

}  // namespace

void CDialog::TranslateTemplateTexts(HWND dialog) {
    // The resource script's texts are English (it cannot read the catalogue): its caption and
    // every control's text, labels without an id included, are looked up once they exist.
    TranslateWindowText(dialog);
    ::EnumChildWindows(dialog, TranslateChild, 0);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dialog;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->m_hWnd = hWnd;
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
    } else {
        dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    }
    if (!dialog) return FALSE;  // messages before WM_INITDIALOG
    return dialog->Dispatch(message, wParam, lParam);
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // An exception must not unwind through the dialog manager (C code): it ends the command in
    // progress, is reported, and the message counts as handled.
    try {
        INT_PTR result = TRUE;
        if (OnMessage(message, wParam, lParam, result)) return result;
        switch (message) {
            case WM_INITDIALOG: {
                TranslateTemplateTexts(m_hWnd);
                const BOOL focusDefault = OnInitDialog();
                CenterWindow();
                return focusDefault;
            }
            case WM_COMMAND:
                if (lParam == 0 || HIWORD(wParam) == BN_CLICKED) {
                    if (LOWORD(wParam) == IDOK) {
                        OnOK();
                        return TRUE;
                    }
                    if (LOWORD(wParam) == IDCANCEL) {
                        OnCancel();
                        return TRUE;
                    }
                }
                return FALSE;
            default:
                return FALSE;
        }
    } catch (const std::exception& error) {
        ReportException(&error);
    } catch (...) {
        ReportException(nullptr);
    }
    return TRUE;
}

}  // namespace bravik
