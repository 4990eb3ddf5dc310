// The flash log on POSIX: O_APPEND with one write(2) per line under flock(LOCK_EX).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "flashlog/flash_log.h"

namespace bravik {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::error_code AppendLine(const std::filesystem::path& file, std::string_view line) {
    CFileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.Get() < 0) return LastError();
    // O_APPEND alone places each write at the end; the lock also keeps a line whole when a write
    // would be split (a full disk, a signal), since no other writer can start meanwhile.
    int locked;
    do locked = ::flock(fd.Get(), LOCK_EX);
    while (locked < 0 && errno == EINTR);
    if (locked < 0) return LastError();
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.Get(), data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

bool LocalTimeOf(std::time_t time, std::tm& local) {
    return ::localtime_r(&time, &local) != nullptr;
}

std::filesystem::path EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::filesystem::path folder(value);
    return folder.is_absolute() ? folder : std::filesystem::path();
}

std::filesystem::path DefaultFlashLogPath() {
    std::filesystem::path base = EnvironmentFolder("XDG_STATE_HOME");
    if (base.empty()) {
        const std::filesystem::path home = EnvironmentFolder("HOME");
        if (home.empty()) return {};
        base = home / ".local" / "state";
    }
    return base / "bravik" / "flash-log.jsonl";
}

}  // namespace bravik
