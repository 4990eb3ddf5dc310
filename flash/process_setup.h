// What every program that writes devices (bravik-cli, the windows) sets up in its process before
// anything else, so that nothing around it (a closed stream, a reader that went away, a file size
// limit) can stop or corrupt a flash.
#pragma once

namespace bravik::flash {

// Call first in main, before anything is opened. False when a standard fd could not be given
// somewhere to go: the caller exits at once, as nothing can be run safely.
// POSIX: each of fds 0-2 that is closed is opened onto /dev/null, so that no file or device the
// program opens later takes its number and receives what is printed (a toolkit's warnings
// included). SIGPIPE is ignored: output to a reader that has gone
// fails as a write error instead of killing the program in the middle of a transfer. SIGXFSZ is
// ignored: past a file size limit (ulimit -f) a write fails with EFBIG, which is reported and
// removes the pending file, instead of the signal killing the program and leaving it behind.
// Windows: each of the runtime's fds 0-2 (and its standard handle) that has no handle is opened
// onto NUL, so that printing to it succeeds as it does on POSIX.
[[nodiscard]] bool SetUpProcess();

}  // namespace bravik::flash
