// The flash log on Windows: FILE_APPEND_DATA with one WriteFile per line under LockFileEx.
#include <windows.h>

#include <vector>

#include "encoding/win32/wide_text.h"
#include "flashlog/flash_log.h"

namespace bravik {
namespace {

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_handle(handle) {}
    ~CFileHandle() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

std::error_code AppendLine(const std::filesystem::path& file, std::string_view line) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file.
    CFileHandle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) return LastError();
    OVERLAPPED whole{};
    if (!::LockFileEx(handle.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return LastError();
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(handle.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const std::error_code error = ok && written == line.size() ? std::error_code() : LastError();
    ::UnlockFileEx(handle.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    return error;
}

bool LocalTimeOf(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

// Read from the process's wide environment: a value holds any character (a user folder named
// 张三), which the narrow environment would give in the ANSI code page.
std::filesystem::path EnvironmentFolder(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size <= 1) return {};  // unset or empty
    std::vector<wchar_t> value(size);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length == 0 || length >= size) return {};
    std::filesystem::path folder(std::wstring(value.data(), length));
    return folder.is_absolute() ? folder : std::filesystem::path();
}

std::filesystem::path DefaultFlashLogPath() {
    const std::filesystem::path base = EnvironmentFolder("LOCALAPPDATA");
    return base.empty() ? base : base / "Bravik" / "flash-log.jsonl";
}

}  // namespace bravik
