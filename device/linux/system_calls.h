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
};

// open(2), write(2) and close(2) themselves.
const HidrawSystemCalls& RealSystemCalls();

}  // namespace bravik
