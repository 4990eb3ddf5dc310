// What is and is not UTF-8 in a string of bytes: the one definition that the log's escaping, the
// terminal's escaping and the Windows console writer share.
#pragma once

#include <cstddef>
#include <string_view>

namespace bravik {

// Whether `byte` continues a multi-byte sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes a sequence that `lead` starts has (1 to 4); 0 when `lead` starts none (a
// continuation byte, C0, C1, F5..FF).
constexpr std::size_t Utf8LeadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of the valid UTF-8 sequence at the start of `text` (well-formed as Unicode defines
// it: no overlong forms, no surrogates, nothing beyond U+10FFFF), or 0 when it does not start
// with one (or is empty).
std::size_t Utf8SequenceLength(std::string_view text);

}  // namespace bravik
