// Open failures in a browser (the page's WebAssembly module): WebHID gives no system error code,
// only its own message, so every failed open is OpenFailureKind::Other with that message, and
// the hint names what keeps a browser from a device.
#include "download/failure.h"

// Defined by their qualified names: nothing in the page calls OpenFailureKindOf, so a definition
// that drifted from download/failure.h would otherwise be a new overload nobody notices; this
// way it fails to compile.
std::string bravik::AccessHint() {
    return "The browser may not open the device: on Linux it needs the udev rule that the bravik "
           "package installs (/usr/lib/udev/rules.d/70-bravik.rules, then replug the device); "
           "everywhere, no other program (Bravik, bravik-cli, another browser tab) may hold it.";
}

bravik::OpenFailureKind bravik::OpenFailureKindOf(const std::error_code& /*error*/) {
    return OpenFailureKind::Other;
}
