// The present targets, listed from the enumeration and the descriptions alone.
#include "cli/targets.h"

#include "download/downloader.h"

namespace bravik::cli {

std::vector<PresentTarget> ListTargets(CHidPlatform& platform) {
    std::vector<PresentTarget> targets;
    for (const HidPathEntry& entry :
         platform.EnumerateInterfaces(platform.GetHidGuid()).Interfaces) {
        const HidDescription description = platform.DescribePath(entry.Path);
        if (description.Identified && description.VendorID == VID_TARGET &&
            description.ProductID == PID_TARGET)
            targets.push_back({entry.Path, entry.Port});
    }
    return targets;
}

}  // namespace bravik::cli
