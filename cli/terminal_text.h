// Text from the system (device names, paths) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace bravik::cli {

// `text` with every control character written as \xNN: bytes below 0x20, 0x7F, the C1 controls
// (U+0080..U+009F in UTF-8) and bytes that are not part of a UTF-8 sequence, so that a name
// cannot move the cursor, recolour or retitle the operator's terminal. A backslash becomes \\ so
// that the escapes stay unambiguous. Other UTF-8 text is kept as it is.
std::string EscapeControls(std::string_view text);

}  // namespace bravik::cli
