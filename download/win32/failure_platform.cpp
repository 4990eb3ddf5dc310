// Open failures on Windows: GetLastError codes; HID interfaces open for any user unless a
// policy forbids it.
#include <windows.h>

#include "download/failure.h"
#include "i18n/marker.h"

namespace bravik {

std::string AccessHint() {
    return N_("Run Bravik as an administrator, or ask one to allow access to the device.");
}

OpenFailureKind OpenFailureKindOf(const std::error_code& error) {
    if (error.category() != std::system_category()) return OpenFailureKind::Other;
    switch (static_cast<DWORD>(error.value())) {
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

}  // namespace bravik
