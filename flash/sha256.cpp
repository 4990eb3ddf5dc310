// What every platform's SHA-256 shares: the one-call form and the digits' check.
#include "flash/sha256.h"

#include <algorithm>

namespace bravik::flash {

std::string Sha256Hex(std::span<const std::byte> bytes) {
    CSha256 hash;
    hash.Update(bytes);
    return hash.FinishHex();
}

bool IsSha256Hex(std::string_view text) {
    return text.size() == SHA256_HEX_DIGITS && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace bravik::flash
