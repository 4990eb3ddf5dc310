// Text from the system and from devices (names, paths, serial numbers) made safe to show: the one
// escaping that `bravik-cli` prints and the windows show, so that both read a name alike.
#pragma once

#include <string>
#include <string_view>

namespace bravik {

// `text` with every control character written as \xNN: bytes below 0x20, 0x7F, the C1 controls
// (U+0080..U+009F in UTF-8) and bytes that are not part of a UTF-8 sequence, so that a name
// cannot move the cursor, recolour or retitle the operator's terminal, nor show as a box in a
// window. Other text, backslashes included, is kept as it is: a Windows interface path
// (\\?\hid#...) must stay one that --path takes, which matters more than telling an escape from the
// same four characters in a name. The result is valid UTF-8.
std::string EscapeControls(std::string_view text);

}  // namespace bravik
