// The present targets, listed from the enumeration and the descriptions alone.
#include "flash/targets.h"

#include "download/target_ids.h"

namespace bravik::flash {

std::vector<PresentTarget> ListTargets(CHidPlatform& platform) {
    std::vector<PresentTarget> targets;
    // Described only, never opened: a look must not take a device (or its lock) from a flash
    // that starts at the same moment.
    for (const HidPathEntry& entry :
         platform.EnumerateInterfaces(platform.GetHidGuid()).Interfaces) {
        // Still being added: its identity is not yet the one it keeps.
        if (!entry.Ready) continue;
        const HidDescription description = platform.DescribePath(entry.Path);
        if (description.Identified && IsTargetIdentity(description.VendorID, description.ProductID))
            targets.push_back({entry.Path, entry.Port,
                               entry.Identity.empty() ? entry.Path : entry.Identity,
                               description.SerialNumber});
    }
    return targets;
}

std::optional<PresentTarget> TargetForPath(const std::string& path,
                                           const std::vector<PresentTarget>& present,
                                           CHidPlatform& platform) {
    const HidPathIdentity named = platform.IdentifyPath(path);
    // No device node at all: waiting cannot make it one; the job refuses it with its reason.
    if (named.Error == HidError::NotDeviceNode) return PresentTarget{path, {}, path, {}};
    for (const PresentTarget& target : present)
        if (!named.Path.empty() && target.Path == named.Path) return target;
    return std::nullopt;
}

}  // namespace bravik::flash
