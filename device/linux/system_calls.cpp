// The real system calls behind the hidraw backend's seam.
#include "device/linux/system_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace bravik {
namespace {

int RealOpen(const char* path, int flags) { return ::open(path, flags); }
ssize_t RealWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int RealClose(int fd) { return ::close(fd); }
int RealPollWritable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLOUT, 0};
    // An error or hang-up also counts as ready; the caller's next write then meets it.
    return ::poll(&entry, 1, timeoutMs);
}

}  // namespace

const HidrawSystemCalls& RealSystemCalls() {
    // Built on the first call and kept until the program exits, so a platform can hold a
    // reference. The order must match the struct's members.
    static const HidrawSystemCalls calls{RealOpen, RealWrite, RealClose, RealPollWritable};
    return calls;
}

}  // namespace bravik
