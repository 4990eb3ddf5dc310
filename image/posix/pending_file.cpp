// POSIX pending file: mkstemp beside the target (the file a link names), fsync, rename over it,
// fsync the folder.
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

constexpr int MAX_LINK_HOPS = 40;  // as the kernel's own limit on links in a path
// A short name of its own, so that it fits wherever the target's name fits (up to 255 bytes).
constexpr char PENDING_NAME[] = ".bravik-XXXXXX";

std::error_code LastError() { return {errno, std::generic_category()}; }

// The file a chain of symbolic links ends at (which may not exist yet): that file is replaced,
// the links stay links.
std::error_code FollowLinks(std::string& path) {
    namespace fs = std::filesystem;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        std::error_code notALink;
        const fs::path next = fs::read_symlink(path, notALink);
        if (notALink) return {};
        path = next.is_absolute() ? next.string() : (fs::path(path).parent_path() / next).string();
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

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
    if (std::error_code error = FollowLinks(m_target); error) return error;
    // An existing target we may not write stays as it is, although the folder would let us
    // replace it.
    if (::access(m_target.c_str(), F_OK) == 0 && ::access(m_target.c_str(), W_OK) != 0)
        return LastError();
    const std::string pattern = FolderOf(m_target) + "/" + PENDING_NAME;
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
    const int dirFd = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace bravik
