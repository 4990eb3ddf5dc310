// The flash log on Windows: FILE_APPEND_DATA with one WriteFile per line under LockFileEx, in a
// disk file only, and never a wait without end.
#include <windows.h>

#include <algorithm>
#include <thread>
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

// The first and the longest pause between two tries of a lock that another process holds: short
// at first, since other writers of the log hold it for one write only.
constexpr std::chrono::milliseconds LOCK_RETRY_FIRST{1};
constexpr std::chrono::milliseconds LOCK_RETRY_MAX{50};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the open `log` may take records of a run that flashes `firmware`: a file on a disk (not
// a pipe, a console or a device such as NUL or COM1) other than the firmware file.
std::error_code CheckIdentity(HANDLE log, const std::filesystem::path& firmware) {
    if (::GetFileType(log) != FILE_TYPE_DISK) return FlashLogError::NotRegularFile;
    BY_HANDLE_FILE_INFORMATION logInfo{};
    if (!::GetFileInformationByHandle(log, &logInfo)) return LastError();
    if (logInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FlashLogError::NotRegularFile;
    if (firmware.empty()) return {};
    // No access asked: only the file's identity is read.
    CFileHandle hex(::CreateFileW(firmware.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION hexInfo{};
    if (hex.Get() != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(hex.Get(), &hexInfo) &&
        SameFile(logInfo, hexInfo))
        return FlashLogError::FirmwareFile;
    return {};
}

// LockFileEx of the whole file, tried without blocking until it is granted or `wait` has passed.
std::error_code LockWithin(HANDLE file, OVERLAPPED& whole, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = LOCK_RETRY_FIRST;
    for (;;) {
        whole = OVERLAPPED{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                         MAXDWORD, &whole))
            return {};
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return LastError();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return FlashLogError::Locked;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, LOCK_RETRY_MAX);
    }
}

}  // namespace

std::error_code CheckLogFile(const std::filesystem::path& file,
                             const std::filesystem::path& firmware) {
    CFileHandle log(::CreateFileW(file.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (log.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Created at the first record.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return {static_cast<int>(error), std::system_category()};
    }
    return CheckIdentity(log.Get(), firmware);
}

std::error_code AppendLine(const std::filesystem::path& file, std::string_view line,
                           const std::filesystem::path& firmware,
                           std::chrono::milliseconds lockWait) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file. Opening
    // never waits: a pipe without a free instance fails at once.
    CFileHandle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, SHARE_ALL,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) return LastError();
    if (const std::error_code refused = CheckIdentity(handle.Get(), firmware)) return refused;
    OVERLAPPED whole{};
    if (const std::error_code locked = LockWithin(handle.Get(), whole, lockWait)) return locked;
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
