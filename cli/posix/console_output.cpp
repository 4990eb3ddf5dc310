// The standard streams on POSIX: the terminal takes UTF-8 bytes as they are.
#include "cli/console_output.h"

namespace bravik::cli {

void SetUpConsoleOutput() {}

}  // namespace bravik::cli
