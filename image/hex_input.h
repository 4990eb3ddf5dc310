// Opening the file a HEX image is read from: a regular file, a pipe or a FIFO; never a device,
// whose reading would not end. One implementation per platform (image/posix, image/win32).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace bravik {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading in binary mode. A FIFO that no program writes to yet is waited for,
// as a plain open of it waits, until a writer comes (or a signal ends the wait). Throws
// CFileOpenError when it cannot be opened (the system's reason), is a folder (is_a_directory) or
// a device (ImageErrc::is_a_device): nothing is read from a device, not even one byte.
FilePtr OpenHexInput(const std::string& path);

}  // namespace bravik
