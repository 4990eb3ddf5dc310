// The flash log as a run of bravik-cli writes it: one record per device (and one for a run that
// reached none), and a warning, never a failed flash, when the log cannot be written.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "flashlog/flash_log.h"

namespace bravik {
class CDownloader;
}

namespace bravik::cli {

struct FlashOutcome;

class CRunLog {
public:
    // `log` (a name in UTF-8, as --log gives it) empty: DefaultFlashLogPath(). The records name
    // the file `loaded` read (its absolute path) and its image's checksum. Warnings go to `err`.
    CRunLog(const std::string& log, const CDownloader& loaded, std::ostream& err);

    // The record of one device's flash.
    void Add(const FlashOutcome& outcome);
    // The record of a run that sent nothing: a refused file, no device found.
    void AddRun(FlashResult result, std::chrono::system_clock::time_point started,
                std::string reason, std::string device = {});

private:
    void Append(const FlashRecord& record);

    std::filesystem::path m_log;
    std::string m_strFile;
    std::uint16_t m_nChecksum;
    std::ostream& m_err;
};

}  // namespace bravik::cli
