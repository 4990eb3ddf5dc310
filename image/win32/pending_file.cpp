// Windows pending file: a new file under a short name of its own in the target's folder,
// FlushFileBuffers, then MoveFileExW over the target with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH. Names are UTF-8 in here and wide at every call.
#include "image/pending_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "encoding/utf8_path.h"
#include "encoding/win32/wide_text.h"

namespace bravik {
namespace {

// The CRT maps its own failures to errno; the few Win32 calls made directly are mapped here so
// that callers compare against std::errc on every platform.
std::error_code FromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            return {static_cast<int>(error), std::system_category()};
    }
}

std::error_code LastError() { return FromWin32(::GetLastError()); }

std::error_code LastErrno() { return {errno, std::generic_category()}; }

constexpr int MAX_NAME_TRIES = 100;

}  // namespace

CPendingFile::CPendingFile(std::string target) : m_target(std::move(target)) {}

CPendingFile::~CPendingFile() {
    if (m_fd >= 0) ::_close(m_fd);
    if (!m_committed && !m_pendingPath.empty()) ::DeleteFileW(WideFromUtf8(m_pendingPath).c_str());
}

std::error_code CPendingFile::Open() {
    // An existing read-only target stays as it is: MoveFileExW would refuse it only after the
    // whole image had been written.
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(m_target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return std::make_error_code(std::errc::permission_denied);

    // A fresh name in the target's folder, so that the move is a rename; short, so that it fits
    // wherever the target's own name fits.
    const std::filesystem::path folder = PathFromUtf8(m_target).parent_path();
    const unsigned long seed = ::GetCurrentProcessId() ^ ::GetTickCount();
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".bravik-%06lx", (seed + attempt * 7919ul) & 0xFFFFFFul);
        const std::filesystem::path candidate = folder / name;
        const HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return FromWin32(error);
        }
        m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
        if (m_fd < 0) {
            const std::error_code error = LastErrno();
            ::CloseHandle(file);
            ::DeleteFileW(candidate.c_str());
            return error;
        }
        m_pendingPath = Utf8FromPath(candidate);
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code CPendingFile::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const unsigned chunk = size > 0x10000000u ? 0x10000000u : static_cast<unsigned>(size);
        const int written = ::_write(m_fd, bytes, chunk);
        if (written < 0) return LastErrno();
        if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code CPendingFile::Commit() {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd));
    if (!::FlushFileBuffers(file)) return LastError();
    const int fd = m_fd;
    m_fd = -1;
    if (::_close(fd) != 0) return LastErrno();
    // Write-through: the move is on disk before the call returns, so a power cut leaves either
    // the old file or the new one.
    if (!::MoveFileExW(WideFromUtf8(m_pendingPath).c_str(), WideFromUtf8(m_target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    m_committed = true;
    return {};
}

}  // namespace bravik
