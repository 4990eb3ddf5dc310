// The system calls the hidraw backend makes on a device node, behind a seam so that tests can
// inject interrupted, partial and failing calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace bravik {

struct HidrawSystemCalls {
    int (*Open)(const char* path, int flags);  // open(2) without a mode
    ssize_t (*Write)(int fd, const void* data, std::size_t size);
    int (*Close)(int fd);
    // poll(2) of one descriptor for room to write: > 0 ready, 0 timed out, -1 with errno.
    int (*PollWritable)(int fd, int timeoutMs);
};

// open(2), write(2), close(2) and poll(2) themselves.
const HidrawSystemCalls& RealSystemCalls();

}  // namespace bravik
