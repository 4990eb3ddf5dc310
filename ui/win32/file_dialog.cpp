// CFileDialog over GetOpenFileNameW / GetSaveFileNameW: names in UTF-8 on our side, wide in the
// chooser, so that a folder or file in any language can be chosen.
#include "ui/win32/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "encoding/win32/wide_text.h"
#include "ui/win32/dialog.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

// Room (in characters) for the longest path the file functions accept without a \\?\ prefix,
// and then some.
constexpr std::size_t FILE_BUFFER_SIZE = 4 * MAX_PATH;

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CDialog* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(BuildDefaultExtension(defaultExtension)),
      m_strFileName(fileName ? fileName : ""),
      m_dwFlags(flags),
      m_strFilter(BuildFilter(filter)),
      m_pParentWnd(pParentWnd) {}

std::string CFileDialog::BuildFilter(const char* filter) {
    if (!filter || !*filter) return {};
    std::string list(filter);
    for (char& c : list)
        if (c == '|') c = '\0';
    // A list ends with two NULs; the trailing "||" gives them, a shorter one is completed.
    list.push_back('\0');
    list.push_back('\0');
    return list;
}

std::string CFileDialog::BuildDefaultExtension(const char* defaultExtension) {
    if (!defaultExtension) return {};
    std::string extension(defaultExtension);
    // The chooser appends the text after a dot; a pattern's "*." would make an invalid name.
    if (extension.rfind("*.", 0) == 0)
        extension.erase(0, 2);
    else if (extension.rfind('.', 0) == 0)
        extension.erase(0, 1);
    return extension;
}

INT_PTR CFileDialog::DoModal() {
    const std::wstring initialName = WideFromUtf8(m_strFileName);
    const std::wstring filter = WideFromUtf8(m_strFilter);  // its NULs convert as they are
    const std::wstring defaultExtension = WideFromUtf8(m_strDefExt);
    std::vector<wchar_t> file(FILE_BUFFER_SIZE, L'\0');
    const std::size_t initial = std::min(initialName.size(), FILE_BUFFER_SIZE - 1);
    std::copy_n(initialName.begin(), initial, file.begin());

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : GetMainWindowHandle();
    request.hInstance = GetResourceInstance();
    request.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    request.Flags = m_dwFlags | OFN_EXPLORER;

    const BOOL confirmed =
        m_bOpenFileDialog ? ::GetOpenFileNameW(&request) : ::GetSaveFileNameW(&request);
    if (!confirmed) return IDCANCEL;
    m_strPathName = Utf8FromWide(file.data());
    return IDOK;
}

}  // namespace bravik
