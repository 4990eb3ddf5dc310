// Open failures on Linux: errno values, and the udev rule that hands the node to the user at
// the seat.
#include <cerrno>

#include "download/failure.h"
#include "i18n/marker.h"

namespace bravik {

// Becomes %2 of the permission line in ExplainOpenFailure, so it must hold no line feed.
std::string AccessHint() {
    return N_(
        "Grant access with the udev rule /usr/lib/udev/rules.d/70-bravik.rules (installed by "
        "the bravik package): SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0e8f\", "
        "ATTRS{idProduct}==\"310d\", TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"; "
        "then run udevadm control --reload && udevadm trigger and replug the device. Away from "
        "the seat (ssh, a service), add the user to the group plugdev (sudo adduser USER "
        "plugdev) and log in again.");
}

OpenFailureKind OpenFailureKindOf(const std::error_code& error) {
    // Error numbers mean errno values only in the system category; a 13 from another category must
    // not read as EACCES.
    if (error.category() != std::system_category()) return OpenFailureKind::Other;
    switch (error.value()) {
        case EACCES:
        case EPERM:
            return OpenFailureKind::PermissionDenied;
        case EBUSY:
            return OpenFailureKind::Busy;
        // FailedOpenAt keeps the path with this kind, so the operator reads which node has no
        // device.
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenFailureKind::NoDevice;
        // The system's own text still reaches the operator, as the Detail that ExplainOpenFailure
        // prints for Other.
        default:
            return OpenFailureKind::Other;
    }
}

}  // namespace bravik
