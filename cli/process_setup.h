// What bravik-cli sets up in its process before any command runs, so that nothing around it
// (a closed stream, a reader that went away, a file size limit) can stop or corrupt a flash.
#pragma once

namespace bravik::cli {

// Call first in main, before anything is opened.
// POSIX: each of fds 0-2 that is closed is opened onto /dev/null, so that no file or device the
// program opens later takes its number and receives what is printed (when /dev/null cannot be
// opened the program exits 2 at once). SIGPIPE is ignored: output to a reader that has gone
// fails as a write error instead of killing the program in the middle of a transfer. SIGXFSZ is
// ignored: past a file size limit (ulimit -f) a write fails with EFBIG, which is reported and
// removes the pending file, instead of the signal killing the program and leaving it behind.
// Windows: each of the runtime's fds 0-2 (and its standard handle) that has no handle is opened
// onto NUL, so that printing to it succeeds as it does on POSIX.
void SetUpProcess();

}  // namespace bravik::cli
