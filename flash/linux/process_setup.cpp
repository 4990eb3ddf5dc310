// A writer's process on POSIX: standard fds that always exist, and signals that turn failed
// writes into errors to report.
#include "flash/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace bravik::flash {

bool SetUpProcess() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since the ones below it are open by now.
        const int null = ::open("/dev/null", O_RDWR);
        // Without it the next file opened would take the number; nothing can be run safely.
        if (null != fd) return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

}  // namespace bravik::flash
