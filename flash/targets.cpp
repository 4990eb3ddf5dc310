// The present targets, listed from the enumeration and the descriptions alone.
#include "flash/targets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "download/target_ids.h"

namespace bravik::flash {
namespace {

// The vendor and product a Windows interface path names ("\\?\hid#vid_0e8f&pid_310d#..."),
// in any case; nullopt for a path that names none (every Linux node).
std::optional<std::pair<std::uint16_t, std::uint16_t>> IdsInPath(std::string_view path) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto hex = [&](std::string_view key) -> std::optional<std::uint16_t> {
        const std::size_t at = lower.find(key);
        if (at == std::string::npos || at + key.size() + 4 > lower.size()) return std::nullopt;
        std::uint16_t value = 0;
        const char* digits = lower.data() + at + key.size();
        const auto [end, error] = std::from_chars(digits, digits + 4, value, 16);
        if (error != std::errc{} || end != digits + 4) return std::nullopt;
        return value;
    };
    const auto vendor = hex("vid_");
    const auto product = hex("pid_");
    if (!vendor || !product) return std::nullopt;
    return std::pair{*vendor, *product};
}

}  // namespace

std::vector<PresentTarget> ListTargets(CHidPlatform& platform) {
    std::vector<PresentTarget> targets;
    // Described only, never opened: a look must not take a device (or its lock) from a flash
    // that starts at the same moment.
    for (const HidPathEntry& entry :
         platform.EnumerateInterfaces(platform.GetHidGuid()).Interfaces) {
        // Still being added: its identity is not yet the one it keeps.
        if (!entry.Ready) continue;
        const HidDescription description = platform.DescribePath(entry.Path);
        bool target =
            description.Identified && IsTargetIdentity(description.VendorID, description.ProductID);
        // Listed but not describable for a moment (on Windows another program holds it, or the
        // system has not finished with it): still the same plug when its path names the device,
        // so that it is not taken for a new one when it can be opened again. Its job waits for
        // the open as for a late node.
        if (!description.Identified) {
            const auto ids = IdsInPath(entry.Path);
            target = ids && IsTargetIdentity(ids->first, ids->second);
        }
        if (target)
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
