// The flash log on POSIX: O_APPEND with one write(2) per line under flock(LOCK_EX), in a
// regular file only, never a wait without end, and a line cut short cut back off the file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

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

// The first and the longest pause between two tries of a lock that another process holds: short
// at first, since other writers of the log hold it for one write only.
constexpr std::chrono::milliseconds LOCK_RETRY_FIRST{1};
constexpr std::chrono::milliseconds LOCK_RETRY_MAX{50};

// Whether the file `log` describes may take records of a run that flashes `firmware`.
std::error_code CheckIdentity(const struct stat& log, const std::filesystem::path& firmware) {
    if (!S_ISREG(log.st_mode)) return FlashLogError::NotRegularFile;
    struct stat hex {};
    if (!firmware.empty() && ::stat(firmware.c_str(), &hex) == 0 && hex.st_dev == log.st_dev &&
        hex.st_ino == log.st_ino)
        return FlashLogError::FirmwareFile;
    return {};
}

// flock(LOCK_EX) tried without blocking until it is granted or `wait` has passed.
std::error_code LockWithin(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = LOCK_RETRY_FIRST;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LastError();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return FlashLogError::Locked;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, LOCK_RETRY_MAX);
    }
}

// Puts in `text` what goes before a line so that it starts one of its own: a line feed when the log
// of `length` bytes ends in the middle of a line (one a crash, an older version or another program
// left), else nothing. A log that cannot be read is taken to end its last line.
std::error_code StartOfLine(int fd, off_t length, bool readable, std::string& text) {
    if (length == 0 || !readable) return {};
    char last = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, &last, 1, length - 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        break;
    }
    if (last != '\n') text.push_back('\n');
    return {};
}

// Cuts the log back to the `length` it had before a line was cut short, if it grew: a torn line
// would spoil the next record as well. False when it cannot (an append-only file, an I/O error).
bool CutBack(int fd, off_t length) {
    struct stat now {};
    if (::fstat(fd, &now) < 0) return false;
    if (now.st_size == length) return true;  // nothing went
    while (::ftruncate(fd, length) < 0)
        if (errno != EINTR) return false;
    return true;
}

// Room for `length` more bytes after `size`, asked before any is written. A line that goes only
// in part is cut back afterwards, but whatever follows the log as it grows (a shipper that
// forwards each line to a collector) may have taken the part by then.
std::error_code ReserveRoom(int fd, off_t size, std::size_t length) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) + length > limit.rlim_cur)
        return std::make_error_code(std::errc::file_too_large);
    // The blocks taken ahead, the size unchanged: a full disk says so here.
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(length)) < 0) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return LastError();
        // A file system that reserves nothing (EOPNOTSUPP): the write itself finds out, and a
        // line cut short is cut back.
        if (errno != EINTR) break;
    }
    return {};
}

}  // namespace

std::error_code CheckLogFile(const std::filesystem::path& file,
                             const std::filesystem::path& firmware) {
    struct stat log {};
    if (::stat(file.c_str(), &log) < 0)
        return errno == ENOENT ? std::error_code() : LastError();  // created at the first record
    return CheckIdentity(log, firmware);
}

std::error_code AppendLine(const std::filesystem::path& file, std::string_view line,
                           const std::filesystem::path& firmware,
                           std::chrono::milliseconds lockWait) {
    // Looked at before it is opened: opening a device node can act on the device, and opening a
    // FIFO for writing waits for a reader.
    if (const std::error_code refused = CheckLogFile(file, firmware)) return refused;
    // O_NONBLOCK in case it was swapped for something else since: a FIFO without a reader then
    // fails at once (ENXIO) instead of waiting. On the regular file it must be, it changes
    // nothing, so it stays set. Read access only serves to see whether the log ends a line, so a
    // log this user may write but not read still takes records.
    constexpr int FLAGS = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool readable = true;
    int opening = ::open(file.c_str(), O_RDWR | FLAGS, 0644);
    if (opening < 0 && errno == EACCES) {
        readable = false;
        opening = ::open(file.c_str(), O_WRONLY | FLAGS, 0644);
    }
    CFileDescriptor fd(opening);
    if (fd.Get() < 0)
        return errno == ENXIO ? std::error_code(FlashLogError::NotRegularFile) : LastError();
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) < 0) return LastError();
    if (const std::error_code refused = CheckIdentity(opened, firmware)) return refused;
    // O_APPEND alone places each write at the end; the lock also keeps a line whole when a write
    // would be split (a full disk, a signal), since no other writer can start meanwhile.
    if (const std::error_code locked = LockWithin(fd.Get(), lockWait)) return locked;
    // Taken under the lock: the length to cut the file back to if the line does not go whole.
    struct stat before {};
    if (::fstat(fd.Get(), &before) < 0) return LastError();
    std::string text;
    if (const std::error_code error = StartOfLine(fd.Get(), before.st_size, readable, text))
        return error;
    text += line;
    if (const std::error_code full = ReserveRoom(fd.Get(), before.st_size, text.size()))
        return full;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.Get(), data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // EFBIG past a file size limit, ENOSPC on a full disk; a write that takes nothing
            // without an error would never finish, so it ends the line as well.
            const std::error_code error =
                written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
            return CutBack(fd.Get(), before.st_size) ? error
                                                     : std::error_code(FlashLogError::CutShort);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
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
