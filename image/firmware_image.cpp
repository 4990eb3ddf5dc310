// Checksum of the firmware image and its display form.
#include "image/firmware_image.h"

#include <cstdio>

namespace bravik {

std::uint16_t ImageChecksum(const FirmwareImage& image) {
    std::uint16_t sum = 0;  // wraps modulo 65,536 by design
    for (std::uint8_t byte : image) sum = static_cast<std::uint16_t>(sum + byte);
    return sum;
}

std::string FormatChecksum(std::uint16_t checksum) {
    char text[8];
    std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(checksum));
    return text;
}

}  // namespace bravik
