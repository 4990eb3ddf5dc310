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

#include "flashlog/flash_log.h"

namespace bravik::flash {

struct FlashOutcome;

// What every record of a run shares.
struct RecordSource {
    std::string File;  // the HEX file (absolute path, UTF-8)
    std::uint16_t Checksum = 0;
    bool Forced = false;  // sent despite its findings
    std::string Mode;     // "cli", "window", "station"
    // The checksum the firmware was pinned to (nullopt: none), and where the pin came from.
    std::optional<std::uint16_t> Expected;
    std::string Pin;  // PIN_COMMAND_LINE or PIN_WINDOW
};

// Where a pin came from, as a record says it.
inline constexpr const char* PIN_COMMAND_LINE = "command line";
inline constexpr const char* PIN_WINDOW = "window";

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
    // A run that sent nothing (refused file, wrong checksum, no device, a wait that ended).
    WrittenRecord AddRun(FlashResult result, std::chrono::system_clock::time_point started,
                         std::string reason, std::string device = {});
    // The same in two steps, for a writer on another thread (CRecordQueue): the record, then
    // the record written, with what every record of this source shares filled in. Any thread.
    FlashRecord Make(const FlashOutcome& outcome) const;
    FlashRecord MakeRun(FlashResult result, std::chrono::system_clock::time_point started,
                        std::string reason, std::string device = {}) const;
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
