// The device line's text.
#include "ui/device_line.h"

#include <utility>

#include "ui/messages.h"
#include "ui/texts.h"

namespace bravik {

std::vector<std::string> TargetPlaces(const std::vector<flash::PresentTarget>& present) {
    std::vector<std::string> places;
    places.reserve(present.size());
    for (const flash::PresentTarget& target : present)
        places.push_back(target.Port.empty() ? target.Path : target.Port);
    return places;
}

std::vector<std::string> ListTargetPlaces(CHidPlatform& platform) {
    return TargetPlaces(flash::ListTargets(platform));
}

bool CDeviceLine::Update(const std::vector<std::string>& targets) {
    std::string text = Describe(targets);
    // Compares the finished text, not the list: going from places {A, B} to {A, C} gives the same
    // count and first place, so the text stays and the result is false.
    if (text == m_strText) return false;
    m_strText = std::move(text);
    return true;
}

std::string CDeviceLine::Describe(const std::vector<std::string>& targets) {
    // Has to come first, since front() on an empty vector is undefined.
    if (targets.empty()) return DEVICE_LINE_NONE;
    if (targets.size() == 1) return FillText(DEVICE_LINE_ONE, {targets.front()});
    // Places after the first add only to the count: {A, B, C} fills in "3" and A.
    return FillText(DEVICE_LINE_MANY, {std::to_string(targets.size()), targets.front()});
}

}  // namespace bravik
