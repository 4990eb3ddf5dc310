// POSIX pending file: mkstemp beside the target, fsync, rename over it, fsync the folder.
#include "image/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bravik {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// Mode a plain create would give: the old file's mode, else 0666 less the umask.
mode_t ModeForTarget(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

CPendingFile::CPendingFile(std::string target) : m_target(std::move(target)) {}

CPendingFile::~CPendingFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_pendingPath.empty()) ::unlink(m_pendingPath.c_str());
}

std::error_code CPendingFile::Open() {
    // An existing target we may not write stays as it is, although the folder would let us
    // replace it.
    if (::access(m_target.c_str(), F_OK) == 0 && ::access(m_target.c_str(), W_OK) != 0)
        return LastError();
    std::string pattern = m_target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) return LastError();
    m_pendingPath = name.data();
    if (::fchmod(m_fd, ModeForTarget(m_target)) != 0) return LastError();
    return {};
}

std::error_code CPendingFile::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code CPendingFile::Commit() {
    if (::fsync(m_fd) != 0) return LastError();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return LastError();
    if (::rename(m_pendingPath.c_str(), m_target.c_str()) != 0) return LastError();
    m_committed = true;
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::string folder = std::filesystem::path(m_target).parent_path().string();
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace bravik
