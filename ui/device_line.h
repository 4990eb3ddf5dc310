// CDeviceLine: the line under the progress bar that says whether a 0E8F:310D device is connected,
// written once for both windows. The front ends list the targets once at the start, then follow
// the engine's target watch (flash::CTargetWatch) and hand each new list to Update.
#pragma once

#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "flash/targets.h"

namespace bravik {

// Where each target of `present` is (its port, or its path when the port is unknown), in the same
// order: what the device line names. The windows pass each list of the target watch through it.
std::vector<std::string> TargetPlaces(const std::vector<flash::PresentTarget>& present);
// The places of the 0E8F:310D interfaces present now, in enumeration order (flash::ListTargets,
// then TargetPlaces). Lists the interfaces once and opens none; any thread the platform allows.
std::vector<std::string> ListTargetPlaces(CHidPlatform& platform);

class CDeviceLine {
public:
    // Empty until the first Update.
    const std::string& GetText() const { return m_strText; }

    // `targets`: where each present target is (its port, or its path when the port is unknown),
    // in enumeration order, the order in which Download's search meets them. True when the text
    // changed. Thread: whichever owns the object (the window's).
    bool Update(const std::vector<std::string>& targets);

    // The text for a list of targets: none, one (named by its place), or several (Download writes
    // to the first, named by its place).
    static std::string Describe(const std::vector<std::string>& targets);

private:
    std::string m_strText;
};

}  // namespace bravik
