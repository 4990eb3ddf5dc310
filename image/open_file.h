// Opening a file for reading by its name as the program keeps it (UTF-8 on every system).
// One implementation per platform (image/posix, image/win32).
#pragma once

#include <cstdio>
#include <string>

namespace bravik {

// Opens `path` for reading in binary mode, as std::fopen does: the stream, or nullptr with errno
// set. The caller closes it.
std::FILE* OpenFileForReading(const std::string& path);

}  // namespace bravik
