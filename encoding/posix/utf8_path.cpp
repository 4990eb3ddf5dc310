// File names on POSIX: a path holds the bytes of its name, whatever their encoding, unchanged.
#include "encoding/utf8_path.h"

namespace bravik {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

}  // namespace bravik
