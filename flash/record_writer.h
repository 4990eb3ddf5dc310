// The records of one loaded firmware's flashes, written to the flash log. Writing never fails a
// flash: each add returns what happened, and the front end decides what to show (the CLI warns
// and prints the line, the station shows it in red).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "flash/loaded_firmware.h"
#include "flashlog/flash_log.h"

namespace bravik::flash {

struct FlashOutcome;

// A record and whether the log took it.
struct WrittenRecord {
    FlashRecord Record;
    std::error_code Error;  // empty: written
};

class CRecordWriter {
public:
    // `log` empty: there is no log (the environment names no folder): every add then fails with
    // FlashLogError::NoLocation. Station and user are filled in from the system.
    CRecordWriter(std::filesystem::path log, RecordSource source);

    // Whether the log can take records, checked without writing (before anything is sent).
    std::error_code Check() const;
    // One device's flash.
    WrittenRecord Add(const FlashOutcome& outcome);
    // A flash that `check` refused: nothing was sent, and no time went to a device (an operator
    // who took a while to answer "send it anyway?" is not a slow flash).
    WrittenRecord AddRefusal(const FlashCheck& check, std::chrono::system_clock::time_point started,
                             std::string device = {});
    // A run that sent nothing (no device, a wait that ended).
    WrittenRecord AddRun(FlashResult result, std::chrono::system_clock::time_point started,
                         std::string reason, std::string device = {});
    // The same in steps, for a writer on another thread (CRecordQueue): the record, then the
    // record with what every record of this source shares filled in, then its line appended to
    // a log. Any thread.
    FlashRecord Make(const FlashOutcome& outcome) const;
    FlashRecord MakeRun(FlashResult result, std::chrono::system_clock::time_point started,
                        std::string reason, std::string device = {}) const;
    FlashRecord MakeRefusal(const FlashCheck& check, std::chrono::system_clock::time_point started,
                            std::string device = {}) const;
    FlashRecord Fill(FlashRecord record) const;
    // Appends a filled record to `log`: empty when the log took it; FlashLogError::NoLocation for
    // an empty `log`, else as AppendFlashRecord.
    static std::error_code Append(const std::filesystem::path& log, const FlashRecord& record);
    // Fill, then Append to this writer's log.
    WrittenRecord Write(FlashRecord record) const;
    const std::filesystem::path& GetLog() const { return m_log; }

private:
    std::filesystem::path m_log;
    RecordSource m_source;
    std::string m_strStation;
    std::string m_strUser;
};

// The host's name and the login name, as the records carry them ("" when unknown). The
// platform's part (flash/linux, flash/win32).
std::string StationName();
std::string UserName();

}  // namespace bravik::flash
