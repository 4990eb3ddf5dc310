// A digest's bytes as lower-case hex digits, for the platform variants of CSha256.
#pragma once

#include <cstddef>
#include <string>

namespace bravik::flash {

inline std::string LowerHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace bravik::flash
