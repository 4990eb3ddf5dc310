// The terminal on POSIX: isatty, and every terminal but a dumb one moves its cursor.
#include "cli/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bravik::cli {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool EnableCursorMovement() {
    const char* term = std::getenv("TERM");
    return StderrIsTerminal() && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace bravik::cli
