// The flash log on Windows: one WriteFile per line at the end of the file under LockFileEx, in a
// disk file only, never a wait without end, and a line cut short cut back off the file.
#include <windows.h>

#include <algorithm>
#include <string>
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

// The offset that makes a write go to the end of the file, wherever that is by then: every write
// appends, as on a handle opened for appending only.
OVERLAPPED AtTheEnd() {
    OVERLAPPED end{};
    end.Offset = end.OffsetHigh = MAXDWORD;
    return end;
}

// Puts in `text` what goes before a line so that it starts one of its own: a line feed when the
// log of `length` bytes ends in the middle of a line (one a crash, an older version or another
// program left), else nothing. A log that cannot be read is taken to end its last line.
std::error_code StartOfLine(HANDLE file, LONGLONG length, bool readable, std::string& text) {
    if (length == 0 || !readable) return {};
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(length - 1);
    at.OffsetHigh = static_cast<DWORD>((length - 1) >> 32);
    char last = 0;
    DWORD got = 0;
    if (!::ReadFile(file, &last, 1, &got, &at)) return LastError();
    if (got == 1 && last != '\n') text.push_back('\n');
    return {};
}

// Cuts the log back to the `length` it had before a line was cut short, if it grew: a torn line
// would spoil the next record as well. False when it cannot (a handle that may only append, an
// I/O error).
bool CutBack(HANDLE file, LONGLONG length, bool writable) {
    LARGE_INTEGER now{};
    if (!::GetFileSizeEx(file, &now)) return false;
    if (now.QuadPart == length) return true;  // nothing went
    LARGE_INTEGER to{};
    to.QuadPart = length;
    return writable && ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// The locked part of an append: `line` after a line feed when the log needs one, in one write,
// cut back off the file when it does not go whole. `full`: the handle may also read and write
// anywhere.
std::error_code AppendLocked(HANDLE file, std::string_view line, bool full) {
    LARGE_INTEGER before{};
    if (!::GetFileSizeEx(file, &before)) return LastError();
    std::string text;
    if (const std::error_code error = StartOfLine(file, before.QuadPart, full, text)) return error;
    text += line;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        OVERLAPPED end = AtTheEnd();
        DWORD written = 0;
        const BOOL ok = ::WriteFile(file, data, static_cast<DWORD>(left), &written, &end);
        if (!ok || written == 0) {
            // ERROR_DISK_FULL, a quota; a write that takes nothing without an error would never
            // finish, so it ends the line as well.
            const std::error_code error =
                ok ? std::make_error_code(std::errc::io_error) : LastError();
            return CutBack(file, before.QuadPart, full) ? error
                                                        : std::error_code(FlashLogError::CutShort);
        }
        data += written;
        left -= written;
    }
    return {};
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
    // Opening never waits: a pipe without a free instance fails at once. Reading and writing
    // anywhere only serve to see whether the log ends a line and to cut a torn line back off, so
    // a log this user may only append to (an audit log's usual rights) still takes records.
    constexpr DWORD APPEND = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    bool full = true;
    HANDLE opening = ::CreateFileW(file.c_str(), APPEND | FILE_READ_DATA | FILE_WRITE_DATA,
                                   SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opening == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        full = false;
        opening = ::CreateFileW(file.c_str(), APPEND, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    CFileHandle handle(opening);
    if (handle.Get() == INVALID_HANDLE_VALUE) return LastError();
    if (const std::error_code refused = CheckIdentity(handle.Get(), firmware)) return refused;
    OVERLAPPED whole{};
    if (const std::error_code locked = LockWithin(handle.Get(), whole, lockWait)) return locked;
    const std::error_code error = AppendLocked(handle.Get(), line, full);
    ::UnlockFileEx(handle.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    return error;
}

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
