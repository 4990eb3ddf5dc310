// The way to access on Windows: HID interfaces open for any user, unless policy forbids it.
#include "download/failure.h"

namespace bravik {

std::string AccessHint() {
    return "Run Bravik as an administrator, or ask one to allow access to the device.";
}

}  // namespace bravik
