// The USB ids of the one device Bravik flashes, for every program that looks for it (and the
// simulator that plays it).
#pragma once

#include <cstdint>

namespace bravik {

inline constexpr std::uint16_t VID_TARGET = 0x0E8F;
inline constexpr std::uint16_t PID_TARGET = 0x310D;

// Whether a device with these ids is the one Bravik flashes: the one rule every search, open and
// listing applies (the page's core exports it too).
constexpr bool IsTargetIdentity(std::uint16_t vendor, std::uint16_t product) {
    return vendor == VID_TARGET && product == PID_TARGET;
}

}  // namespace bravik
