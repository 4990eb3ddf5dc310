// What bravik-cli sets up in its process before any command runs.
#pragma once

namespace bravik::cli {

// POSIX: past a file size limit (ulimit -f) a write then fails with EFBIG, which is reported and
// removes the pending file, instead of SIGXFSZ killing the program and leaving it behind.
// Windows: nothing to do.
void SetUpProcess();

}  // namespace bravik::cli
