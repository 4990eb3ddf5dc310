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

// What an open takes: any input that ends (a file, a pipe or a FIFO, as the command line reads
// them), or only a regular file (a program that must never wait on its input, such as a window
// that looks at its file again every second).
enum class EHexInput { Stream, RegularFile };

// Opens `path` for reading in binary mode, without waiting to learn what it is. With
// EHexInput::Stream, a FIFO that no program writes to yet is then waited for, as a plain open of
// it waits, until a writer comes (or a signal ends the wait). Throws CFileOpenError when it
// cannot be opened (the system's reason), is a folder (is_a_directory) or a device
// (ImageErrc::is_a_device): nothing is read from a device, not even one byte. With
// EHexInput::RegularFile anything but a regular file is refused at once
// (ImageErrc::not_a_regular_input): such an open never waits.
FilePtr OpenHexInput(const std::string& path, EHexInput kind = EHexInput::Stream);

}  // namespace bravik
