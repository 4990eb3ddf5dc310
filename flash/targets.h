// The 0E8F:310D interfaces present, with one rule for "is this our device", and what a --path
// names among them: what the CLI, the device line and the station all pick their devices from.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_platform.h"

namespace bravik::flash {

// A missing or inaccessible node is tried again for this long before its failure counts.
inline constexpr std::chrono::milliseconds ARRIVAL_GRACE{2000};

// One present target interface: one plug of a device.
struct PresentTarget {
    std::string Path;
    std::string Port;  // empty when the platform does not know it
    // Tells this plug from the next one at the same path (HidPathEntry::Identity; the path when
    // the platform cannot tell): a device unplugged and plugged in again is another plug even
    // when no listing saw it gone.
    std::string Identity;
    std::string Serial;  // the device's USB serial number; empty when it has none
    bool operator==(const PresentTarget&) const = default;
};

// The target interfaces present, in enumeration order (the order Download's search meets them),
// read without opening any (cheap enough to repeat several times a second).
std::vector<PresentTarget> ListTargets(CHidPlatform& platform = DefaultHidPlatform());

// The present target `path` names (by what it is: a link or another spelling will do); the path
// itself when it is there and is no device node at all; nullopt when it names no present target.
std::optional<PresentTarget> TargetForPath(const std::string& path,
                                           const std::vector<PresentTarget>& present,
                                           CHidPlatform& platform = DefaultHidPlatform());

}  // namespace bravik::flash
