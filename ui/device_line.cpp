// The device line's text.
#include "ui/device_line.h"

#include "image/downloader.h"
#include "ui/messages.h"
#include "ui/texts.h"

namespace bravik {

std::vector<std::string> ListTargetPlaces(CHidPlatform& platform) {
    std::vector<std::string> places;
    const HidGuid guid = platform.GetHidGuid();
    char path[DEVICE_PATH_SIZE] = {};
    for (std::uint32_t index = 0;; ++index) {
        const HidHandle handle = platform.OpenHidInterface(guid, index, path, sizeof path, 0);
        if (handle == NULL_HID_HANDLE) break;
        if (handle == INVALID_HID_HANDLE) continue;
        HidAttributes attributes;
        if (platform.GetAttributes(handle, attributes) && attributes.VendorID == VID_TARGET &&
            attributes.ProductID == PID_TARGET)
            places.emplace_back(path);
        platform.CloseHandle(handle);
    }
    return places;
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
    return FormatText(DEVICE_LINE_MANY, {std::to_string(targets.size())});
}

}  // namespace bravik
