// Open failures on Windows: GetLastError codes; HID interfaces open for any user unless a
// policy forbids it.
#include <windows.h>

#include "device/win32/setupapi_platform.h"
#include "download/failure.h"

namespace bravik {

std::string AccessHint() {
    return "Run Bravik as an administrator, or ask one to allow access to the device.";
}

OpenFailureKind OpenFailureKindOf(int systemError) {
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_ACCESS_DENIED:
            return OpenFailureKind::PermissionDenied;
        case ERROR_SHARING_VIOLATION:
            return OpenFailureKind::Busy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
            return OpenFailureKind::NoDevice;
        default:
            return OpenFailureKind::Other;
    }
}

std::string SystemErrorText(int systemError) {
    return SystemMessage(static_cast<DWORD>(systemError));
}

}  // namespace bravik
