// bravik-cli's process on POSIX: a file size limit is an error to report, not a signal.
#include "cli/process_setup.h"

#include <csignal>

namespace bravik::cli {

void SetUpProcess() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace bravik::cli
