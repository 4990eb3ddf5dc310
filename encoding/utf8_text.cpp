// Well-formed UTF-8, as the Unicode standard's table of byte ranges gives it.
#include "encoding/utf8_text.h"

namespace bravik {

std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = Utf8LeadLength(lead);
    if (length <= 1) return length;
    // The second byte's range is narrower after a few leads: that is what excludes overlong
    // forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!IsUtf8Continuation(byte(i))) return 0;
    return length;
}

}  // namespace bravik
