// Text from the system (device names, paths) made safe to print on a terminal: the escaping the
// windows show names with too (encoding/escaped_text.h).
#pragma once

#include "encoding/escaped_text.h"

namespace bravik::cli {

using ::bravik::EscapeControls;

}  // namespace bravik::cli
