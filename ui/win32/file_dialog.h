// CFileDialog: the common file chooser (GetOpenFileNameW / GetSaveFileNameW), modal to its owner.
// Names and texts are UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace bravik {

class CDialog;

class CFileDialog {
public:
    // `filter`: pairs of description and pattern separated by "|", ended by "||"; the first pair
    // is preselected. `defaultExtension` may be given as "*.hex" or "hex": it is appended (as
    // ".hex") to a typed name without an extension. `fileName` is the initial name; the chooser
    // opens in its folder. `flags` are OFN_ flags (OFN_EXPLORER is always added).
    CFileDialog(BOOL bOpenFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr, DWORD flags = 0, const char* filter = nullptr,
                CDialog* pParentWnd = nullptr);

    // IDOK when the operator confirmed a name, IDCANCEL otherwise (also when the chooser fails).
    INT_PTR DoModal();
    // The full path confirmed by the last DoModal that returned IDOK.
    std::string GetPathName() const { return m_strPathName; }

    // Turns "a|b|c|d||" into the NUL-separated list the chooser expects (exposed for tests).
    static std::string BuildFilter(const char* filter);
    // "*.hex" -> "hex"; "hex" -> "hex".
    static std::string BuildDefaultExtension(const char* defaultExtension);

private:
    BOOL m_bOpenFileDialog;
    std::string m_strDefExt;
    std::string m_strFileName;
    DWORD m_dwFlags;
    std::string m_strFilter;
    CDialog* m_pParentWnd;
    std::string m_strPathName;
};

}  // namespace bravik
