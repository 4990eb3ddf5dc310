// The flash log as a run of bravik-cli writes it: one record per device (and one for a run that
// reached none), and a warning, never a failed flash, when the log cannot take a record; the
// record then goes to stderr, so that it is not lost.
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
    // `log` (a name in UTF-8, as --log gives it) empty: DefaultFlashLogPath(). The records name the
    // file `loaded` read (its absolute path) and its image's checksum; `force`: the operator asked
    // to send the file despite findings, so when it has some every record says "forced". Checks the
    // log at once and warns on `err` when it cannot take records (not a regular file, the HEX file
    // itself, no folder for it), before anything is sent.
    CRunLog(const std::string& log, const CDownloader& loaded, bool force, std::ostream& err);

    // The record of one device's flash.
    void Add(const FlashOutcome& outcome);
    // The record of a run that sent nothing: a refused file, no device found.
    void AddRun(FlashResult result, std::chrono::system_clock::time_point started,
                std::string reason, std::string device = {});

private:
    void Append(const FlashRecord& record);
    // One warning line per different reason, however many records it costs.
    void Warn(const std::string& reason);

    std::filesystem::path m_log;
    std::string m_strFile;
    std::uint16_t m_nChecksum;
    bool m_bForced;
    std::ostream& m_err;
    std::string m_strWarned;  // the reason of the last warning
};

}  // namespace bravik::cli
