// Escaping of control characters in text from the system and from devices.
#include "encoding/escaped_text.h"

#include <cstdio>

#include "encoding/utf8_text.h"

namespace bravik {
namespace {

// Walks the text once, taking an ASCII byte, a C1 pair, a longer sequence or a stray byte at each
// step, and copies it or escapes it byte by byte.
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char C1_LEAD = 0xC2;  // U+0080..U+00BF; U+0080..U+009F are controls
constexpr unsigned char C1_LAST = 0x9F;

void AppendEscaped(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < FIRST_PRINTABLE || byte == DELETE)
                AppendEscaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // Must come before the general check, which would accept the pair and copy it: C2 9B
        // becomes \xc2\x9b, while C2 A0 falls through and is kept.
        if (byte == C1_LEAD && i + 1 < text.size() &&
            IsUtf8Continuation(static_cast<unsigned char>(text[i + 1])) &&
            static_cast<unsigned char>(text[i + 1]) <= C1_LAST) {
            AppendEscaped(out, byte);  // a C1 control: both of its bytes escaped
            AppendEscaped(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        std::size_t length = Utf8LeadLength(byte);
        // A sequence cut off by the end of the text counts as none, which also keeps the loop
        // below within the text.
        if (length > text.size() - i) length = 0;
        for (std::size_t k = 1; k < length; ++k)
            if (!IsUtf8Continuation(static_cast<unsigned char>(text[i + k]))) length = 0;
        if (length == 0) {  // a byte outside any sequence
            AppendEscaped(out, byte);
            // Only one byte is consumed, so the next is judged afresh: in E2 41 the E2 is escaped
            // and the A kept.
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace bravik
