// Whether the file an image came from is still what was loaded: the window sends a file only as
// the operator saw it loaded, so a file rewritten on disk since is loaded (and shown) again first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "image/firmware_image.h"
#include "image/hex_diagnosis.h"

namespace bravik {

// What a file looked like from outside: whether it could be examined, whether it is a regular
// file, and then its size and last modification time.
struct SFileStamp {
    bool bKnown = false;
    bool bRegular = false;
    std::uintmax_t nSize = 0;
    std::filesystem::file_time_type modified{};

    bool operator==(const SFileStamp&) const = default;
};

// The stamp of the file at `path` now (bKnown false when it cannot be examined). Links are
// followed: the stamp is the file's that a reading would get.
SFileStamp StampFile(const std::string& path);

// True when two readings found the same (the same findings on the same lines, and whether data
// was stored).
bool SameFindings(const HexDiagnosis& a, const HexDiagnosis& b);

// True when the file at `path` is no longer the one that gave `image` and `diagnosis` with
// `stamp` taken just before that reading: it cannot be examined, its stamp differs, or it is a
// regular file whose fresh reading gives another image, other findings, or an error. A file that
// is not regular (a pipe) is never read again here: what it gave is what was loaded. Reads the
// whole file, a regular one only (opened without waiting: never a FIFO); any thread.
bool HasFileChanged(const std::string& path, const SFileStamp& stamp, const FirmwareImage& image,
                    const HexDiagnosis& diagnosis);

}  // namespace bravik
