// Open failures in a browser (the page's WebAssembly module): WebHID gives no system error code,
// only its own message, so every failed open is OpenFailureKind::Other with that message, and
// the hint names what keeps a browser from a device.
#include "download/failure.h"

namespace bravik {

std::string AccessHint() {
    return "The browser may not open the device: on Linux it needs the udev rule that the bravik "
           "package installs (/usr/lib/udev/rules.d/70-bravik.rules, then replug the device); "
           "everywhere, no other program (Bravik, bravik-cli, another browser tab) may hold it.";
}

OpenFailureKind OpenFailureKindOf(int /*systemError*/) { return OpenFailureKind::Other; }

std::string SystemErrorText(int systemError) { return "error " + std::to_string(systemError); }

}  // namespace bravik
