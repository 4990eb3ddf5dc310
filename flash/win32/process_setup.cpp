// A writer's process on Windows: standard streams that always have somewhere to go.
#include "flash/process_setup.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace bravik::flash {

bool SetUpProcess() {
    constexpr DWORD STANDARD_HANDLES[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        // -1: no handle; -2: a process started without a console or handles for it.
        if (::_get_osfhandle(fd) >= 0) continue;
        const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
        if (null < 0) continue;  // printing to this stream fails and is reported as such
        if (null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
        ::SetStdHandle(STANDARD_HANDLES[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
    return true;
}

}  // namespace bravik::flash
