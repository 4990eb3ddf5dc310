// File names on Windows: a path is built from, and read as, UTF-16 (never from a narrow string,
// which std::filesystem would read in the ANSI code page).
#include "encoding/utf8_path.h"

#include "encoding/win32/wide_text.h"

namespace bravik {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace bravik
