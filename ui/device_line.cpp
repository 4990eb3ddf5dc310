// The device line's text.
#include "ui/device_line.h"

#include "flash/targets.h"
#include "ui/messages.h"
#include "ui/texts.h"

namespace bravik {

namespace {

// Described only, never opened: a look at the device line must not take a device (or its lock)
// from a download that starts at the same moment.
std::vector<std::string> TargetPlaces(CHidPlatform& platform,
                                      const std::vector<HidPathEntry>& interfaces) {
    std::vector<std::string> places;
    for (const HidPathEntry& entry : interfaces) {
        const HidDescription description = platform.DescribePath(entry.Path);
        if (description.Identified &&
            flash::IsTargetIdentity(description.VendorID, description.ProductID))
            places.push_back(entry.Port.empty() ? entry.Path : entry.Port);
    }
    return places;
}

}  // namespace

std::vector<std::string> ListTargetPlaces(CHidPlatform& platform) {
    std::vector<std::string> places;
    for (const flash::PresentTarget& target : flash::ListTargets(platform))
        places.push_back(target.Port.empty() ? target.Path : target.Port);
    return places;
}

bool CDeviceLine::Refresh(CHidPlatform& platform) {
    const HidEnumeration enumeration = platform.EnumerateInterfaces(platform.GetHidGuid());
    std::vector<std::pair<std::string, std::string>> listing;
    listing.reserve(enumeration.Interfaces.size());
    for (const HidPathEntry& entry : enumeration.Interfaces)
        listing.emplace_back(entry.Path, entry.Port);
    if (m_bLooked && listing == m_lastListing) return false;
    m_bLooked = true;
    m_lastListing = std::move(listing);
    return Update(TargetPlaces(platform, enumeration.Interfaces));
}

bool CDeviceLine::Update(const std::vector<std::string>& targets) {
    std::string text = Describe(targets);
    if (text == m_strText) return false;
    m_strText = std::move(text);
    return true;
}

std::string CDeviceLine::Describe(const std::vector<std::string>& targets) {
    if (targets.empty()) return DEVICE_LINE_NONE;
    if (targets.size() == 1) return FormatText(DEVICE_LINE_ONE, {targets.front()});
    return FormatText(DEVICE_LINE_MANY, {std::to_string(targets.size()), targets.front()});
}

}  // namespace bravik
