// The terminal on POSIX: isatty, and every terminal but a dumb one moves its cursor.
#include "cli/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bravik::cli {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool EnableCursorMovement() {
    const char* term = std::getenv("TERM");
    return StderrIsTerminal() && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace bravik::cli
