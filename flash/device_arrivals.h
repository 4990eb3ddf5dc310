// Sleeping until the HID interfaces may have changed, for as little CPU as the platform allows:
// Linux watches the node and class folders (inotify), Windows takes device notifications
// (RegisterDeviceNotification on a message-only window); both also report a change at least every
// TARGET_RESCAN, as a safety net for an event that never comes.
#pragma once

#include <chrono>
#include <memory>

namespace bravik::flash {

inline constexpr std::chrono::milliseconds TARGET_RESCAN{1000};

class CDeviceArrivals {
public:
    virtual ~CDeviceArrivals() = default;
    // Returns within `timeout`: true when something may have changed (list again), false when
    // nothing did. One object per waiting loop, used on the thread that made it.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;
};

// The source of this platform. Never null.
std::unique_ptr<CDeviceArrivals> MakeDeviceArrivals();
// The same with another safety-net period than TARGET_RESCAN (tests make it short, so that a
// session meets many rescans).
std::unique_ptr<CDeviceArrivals> MakeDeviceArrivalsRescanning(std::chrono::milliseconds rescan);

}  // namespace bravik::flash

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_platform.h"
#include "flash/targets.h"

namespace bravik::flash {

// Runs the platform's arrivals on a thread of its own and calls `changed` on that thread with the
// present targets at the start and whenever the listing differs from the last one. The destructor
// stops the thread (within a tick: WATCH_TICK). A window posts the list to its own thread.
inline constexpr std::chrono::milliseconds WATCH_TICK{100};

class CTargetWatch {
public:
    using Changed = std::function<void(const std::vector<PresentTarget>&)>;
    explicit CTargetWatch(
        Changed changed, CHidPlatform& platform = DefaultHidPlatform(),
        std::function<std::unique_ptr<CDeviceArrivals>()> makeArrivals = MakeDeviceArrivals);
    ~CTargetWatch();
    CTargetWatch(const CTargetWatch&) = delete;
    CTargetWatch& operator=(const CTargetWatch&) = delete;

private:
    void Run(const std::function<std::unique_ptr<CDeviceArrivals>()>& makeArrivals);

    Changed m_changed;
    CHidPlatform& m_platform;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;  // last: started once everything above exists
};
}  // namespace bravik::flash
