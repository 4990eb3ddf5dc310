// CFileDialog over GetOpenFileNameA / GetSaveFileNameA.
#include "ui/win32/file_dialog.h"

#include <commdlg.h>

#include <cstring>
#include <vector>

#include "ui/win32/dialog.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

// Room for the longest path the single-byte file functions accept, and then some.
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
    std::vector<char> file(FILE_BUFFER_SIZE, '\0');
    const std::size_t initial = std::min(m_strFileName.size(), FILE_BUFFER_SIZE - 1);
    std::memcpy(file.data(), m_strFileName.data(), initial);

    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : GetMainWindowHandle();
    request.hInstance = GetResourceInstance();
    request.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrDefExt = m_strDefExt.empty() ? nullptr : m_strDefExt.c_str();
    request.Flags = m_dwFlags | OFN_EXPLORER;

    const BOOL confirmed =
        m_bOpenFileDialog ? ::GetOpenFileNameA(&request) : ::GetSaveFileNameA(&request);
    if (!confirmed) return IDCANCEL;
    m_strPathName = file.data();
    return IDOK;
}

}  // namespace bravik
