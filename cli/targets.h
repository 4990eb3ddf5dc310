// The 0E8F:310D interfaces present and the waiting for one to arrive: what --all, --wait and
// watch pick their devices from.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_platform.h"

namespace bravik::cli {

// A target that has just appeared shows its sysfs entry before its node, and its node refuses an
// open until udev has set its permissions: a missing or inaccessible node is tried again for this
// long before the failure counts.
inline constexpr std::chrono::milliseconds ARRIVAL_GRACE{2000};
// While waiting for targets, the interfaces are listed again at least this often, whatever the
// waiter says.
inline constexpr std::chrono::milliseconds TARGET_RESCAN{1000};

// One present target interface.
struct PresentTarget {
    std::string Path;
    std::string Port;  // empty when the platform does not know it
    bool operator==(const PresentTarget&) const = default;
};

// The target interfaces present, in enumeration order, read without opening any of them (cheap
// enough to repeat several times a second).
std::vector<PresentTarget> ListTargets(CHidPlatform& platform = DefaultHidPlatform());

// What a run given `path` (--path) flashes now, with `present` as ListTargets gave it: the present
// target the path names, found by what the path is (a link to its node or another spelling of it
// will do; see CHidPlatform::IdentifyPath); the path itself, for the job to refuse with its
// reason, when it is there and is no device node at all (waiting cannot make it one); nullopt
// when it names no present target yet (no node there yet, or another interface).
std::optional<PresentTarget> TargetForPath(const std::string& path,
                                           const std::vector<PresentTarget>& present,
                                           CHidPlatform& platform = DefaultHidPlatform());

// Sleeps until the set of HID interfaces may have changed, for as little CPU as the platform
// allows (Linux: inotify on the node and class folders; elsewhere a short poll). One per
// waiting loop, on one thread.
class CDeviceChangeWaiter {
public:
    virtual ~CDeviceChangeWaiter() = default;
    // Returns within `timeout`: true when something may have changed (the caller lists the
    // interfaces again), false when nothing did.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;
};

// The waiter of this platform, watching the folders the platform lists interfaces from. Never
// null: a platform that cannot be watched returns one that reports a change at every poll.
std::unique_ptr<CDeviceChangeWaiter> MakeDeviceChangeWaiter();

}  // namespace bravik::cli
