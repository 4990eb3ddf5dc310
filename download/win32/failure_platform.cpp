// Open failures on Windows: GetLastError codes; HID interfaces open for any user unless a
// policy forbids it.
#include <windows.h>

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
    char text[512] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(systemError), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(systemError) : message;
}

}  // namespace bravik
