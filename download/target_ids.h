// The USB ids of the one device Bravik flashes, for every program that looks for it (and the
// simulator that plays it).
#pragma once

#include <cstdint>

namespace bravik {

inline constexpr std::uint16_t VID_TARGET = 0x0E8F;
inline constexpr std::uint16_t PID_TARGET = 0x310D;

}  // namespace bravik
