// Opening for reading on Windows: through the wide name, which holds any character (fopen would
// read the name in the ANSI code page).
#include "image/open_file.h"

#include <stdio.h>

#include "encoding/win32/wide_text.h"

namespace bravik {

std::FILE* OpenFileForReading(const std::string& path) {
    return ::_wfopen(WideFromUtf8(path).c_str(), L"rb");
}

}  // namespace bravik
