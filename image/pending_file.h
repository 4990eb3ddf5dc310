// A file written beside its target and put in the target's place only once it is complete and on
// disk, so that a failed write never leaves a partial file nor destroys the old one.
// One implementation per platform (image/posix, image/win32).
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace bravik {

class CPendingFile {
public:
    explicit CPendingFile(std::string target);
    ~CPendingFile();  // removes the pending file unless it was committed
    CPendingFile(const CPendingFile&) = delete;
    CPendingFile& operator=(const CPendingFile&) = delete;

    // Creates the pending file, under a short name of its own, in the folder of the file the
    // target names (following symbolic links, so that a link's file is replaced, not the link).
    std::error_code Open();
    // Writes all `size` bytes (a short write is an error: the disk is full).
    std::error_code Write(const void* data, std::size_t size);
    // Flushes to disk, closes, and replaces the target.
    std::error_code Commit();

private:
    std::string m_target;
    std::string m_pendingPath;
    int m_fd = -1;
    bool m_committed = false;
};

}  // namespace bravik
