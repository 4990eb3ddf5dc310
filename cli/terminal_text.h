// Text from the system (device names, paths) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace bravik::cli {

// `text` with every control character written as \xNN: bytes below 0x20, 0x7F, the C1 controls
// (U+0080..U+009F in UTF-8) and bytes that are not part of a UTF-8 sequence, so that a name
// cannot move the cursor, recolour or retitle the operator's terminal. Other text, backslashes
// included, is kept as it is: a Windows interface path (\\?\hid#...) must stay one that --path
// takes, which matters more than telling an escape from the same four characters in a name.
std::string EscapeControls(std::string_view text);

}  // namespace bravik::cli
