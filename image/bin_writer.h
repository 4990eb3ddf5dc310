// Writer of the raw image file: exactly 16,384 bytes, byte n is the byte at device address n.
#pragma once

#include <string>

#include "image/firmware_image.h"

namespace bravik {

// Writes `image` to `path` without ever leaving a partial file: the bytes go to a file beside the
// target, are flushed to disk, and only then replace the target. An existing target that cannot
// be written (read-only, no access), or that is not a regular file (a device, a pipe), is left
// alone. A symbolic link is followed: the file it names is replaced and the link stays.
// Throws CFileOpenError when the target cannot be created or replaced, CFileError when the
// write or flush fails (the target then keeps what it held before).
void WriteBinFile(const std::string& path, const FirmwareImage& image);

}  // namespace bravik
