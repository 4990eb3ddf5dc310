// The loaded file compared with what it is now: its stamp first, then a fresh reading.
#include "flash/file_stamp.h"

#include <exception>
#include <system_error>

#include "encoding/utf8_path.h"
#include "image/hex_reader.h"

namespace bravik {

bool SameFindings(const HexDiagnosis& a, const HexDiagnosis& b) {
    if (a.FindingCount != b.FindingCount || a.HasFileData != b.HasFileData ||
        a.Findings.size() != b.Findings.size())
        return false;
    for (std::size_t i = 0; i < a.Findings.size(); ++i) {
        if (a.Findings[i].LineNumber != b.Findings[i].LineNumber ||
            a.Findings[i].Text != b.Findings[i].Text)
            return false;
    }
    return true;
}

SFileStamp StampFile(const std::string& name) {
    const std::filesystem::path path = PathFromUtf8(name);
    SFileStamp stamp;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return stamp;
    stamp.bRegular = std::filesystem::is_regular_file(status);
    if (stamp.bRegular) {
        stamp.nSize = std::filesystem::file_size(path, error);
        if (error) return stamp;
        stamp.modified = std::filesystem::last_write_time(path, error);
        if (error) return stamp;
    }
    stamp.bKnown = true;
    return stamp;
}

bool HasFileChanged(const std::string& path, const SFileStamp& stamp, const FirmwareImage& image,
                    const HexDiagnosis& diagnosis) {
    const SFileStamp now = StampFile(path);
    if (!now.bKnown || now != stamp) return true;
    if (!now.bRegular) return false;
    // Same size and time can still hide new content (a rewrite within the clock's resolution,
    // or a time set back): only a reading tells.
    HexDiagnosis fresh;
    try {
        // Only a regular file: one swapped for a FIFO since the stamp is refused, never waited on.
        if (ReadHexFile(path, &fresh, EHexInput::RegularFile) != image) return true;
    } catch (const std::exception&) {
        return true;  // the load that follows reports why the file cannot be read
    }
    return !SameFindings(fresh, diagnosis);
}

}  // namespace bravik
