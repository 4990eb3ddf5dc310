// The firmware image: 16,384 bytes, byte a is the byte at device address a; erased bytes hold 0xFF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bravik {

inline constexpr std::size_t IMAGE_SIZE = 0x4000;
inline constexpr std::uint8_t ERASED_BYTE = 0xFF;

using FirmwareImage = std::array<std::uint8_t, IMAGE_SIZE>;

// Sum of all bytes modulo 65,536 (an erased image gives 0xC000).
std::uint16_t ImageChecksum(const FirmwareImage& image);

// The checksum as the window shows it: four upper-case hexadecimal digits ("%.4X").
std::string FormatChecksum(std::uint16_t checksum);

}  // namespace bravik
