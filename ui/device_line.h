// CDeviceLine: the line under the progress bar that says whether a 0E8F:310D device is connected,
// written once for both windows. The front ends decide when to look again (a light rescan on
// Linux, device notifications on Windows) and hand each new list of targets to Update.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/hid_platform.h"

namespace bravik {

// Where each present 0E8F:310D interface is (its port, or its path when the port is unknown), in
// enumeration order. Lists the interfaces once and opens none; any thread the platform allows.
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

    // A light look for a front end that polls: lists the interfaces (paths and ports only) and
    // describes them again, as ListTargetPlaces does, only when that list differs from the last
    // look's (or at the first look). True when the text changed. Opens no interface.
    bool Refresh(CHidPlatform& platform);

private:
    std::string m_strText;
    bool m_bLooked = false;
    std::vector<std::pair<std::string, std::string>> m_lastListing;  // path and port
};

}  // namespace bravik
