// POSIX HEX input: opened without waiting (O_NONBLOCK), so that its type is known before any
// read; a FIFO then waits for its writer in poll(2), a device is refused.
#include "image/hex_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "image/errors.h"

namespace bravik {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// Owns a descriptor until it is handed to a FILE.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

}  // namespace

FilePtr OpenHexInput(const std::string& path, EHexInput kind) {
    Descriptor input;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer, and that of a device could
    // wait for it (a serial line's carrier) before its type is even known.
    do {
        input.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (input.fd < 0 && errno == EINTR);
    if (input.fd < 0) throw CFileOpenError(path, LastError());
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) throw CFileOpenError(path, LastError());
    if (S_ISDIR(info.st_mode))
        throw CFileOpenError(path, std::make_error_code(std::errc::is_a_directory));
    // /dev/zero or a terminal would be read for ever: only what ends is read.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        throw CFileOpenError(path, ImageErrc::is_a_device);
    if (kind == EHexInput::RegularFile && !S_ISREG(info.st_mode))
        throw CFileOpenError(path, ImageErrc::not_a_regular_input);
    if (S_ISFIFO(info.st_mode)) {
        // A FIFO opened without waiting tells no end of input until a writer has come (Linux
        // keeps POLLHUP back until then), so this waits as a blocking open would, but without
        // the race of a second open: a writer that came, wrote and left meanwhile is not lost.
        // A pipe whose writer has gone already reports POLLHUP at once.
        pollfd ready{input.fd, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0)
            if (errno != EINTR) throw CFileOpenError(path, LastError());
    }
    // From here reads wait for data as usual (a FIFO's writer is there or has been).
    const int flags = ::fcntl(input.fd, F_GETFL);
    if (flags < 0 || ::fcntl(input.fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw CFileOpenError(path, LastError());
    FilePtr file(::fdopen(input.fd, "rb"));
    if (!file) throw CFileOpenError(path, LastError());
    input.Release();
    return file;
}

}  // namespace bravik
