// The flash log: one JSON line per device and run, appended by the command-line tool and the
// windows alike, so that a production line keeps a record of what each device was given.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace bravik {

// How one device's run ended, as the log names it.
enum class FlashResult {
    Success,  // every report was written
    Error,    // the transfer stopped part-way, or the device could not be opened
    Busy,     // another program was writing to the device
    Refused,  // nothing was sent: the file or the device was not fit to flash
};

std::string_view FlashResultName(FlashResult result);  // "success", "error", "busy", "refused"

struct FlashRecord {
    std::chrono::system_clock::time_point Time;  // when the run started
    std::string File;                            // the HEX file, absolute path
    std::uint16_t Checksum = 0;                  // of the image that was (to be) sent
    std::string Device;                          // node or interface path; empty when none
    std::string Port;                            // physical port; empty when not known
    FlashResult Result = FlashResult::Error;
    double Seconds = 0;  // from the run's start to its end
    std::string Reason;  // why it did not succeed; empty on success (left out of the line)
    bool Forced = false;  // the file had findings and the operator sent it anyway
};

// The record as one line of JSON, without the line feed:
// {"time":"2026-12-15T09:30:00.123+01:00","file":...,"checksum":"BA43","device":...,"port":...,
//  "result":"success","seconds":2.61}
// followed by "reason" when there is one and "forced":true for a file sent despite its findings.
// `time` is ISO 8601 in local time with its offset from UTC.
std::string FormatFlashRecord(const FlashRecord& record);

// ISO 8601 local time with milliseconds and the offset from UTC, e.g.
// 2026-12-15T09:30:00.123+01:00.
std::string FormatLocalTime(std::chrono::system_clock::time_point time);

// The default log: $XDG_STATE_HOME/bravik/flash-log.jsonl (XDG_STATE_HOME unset or not absolute:
// $HOME/.local/state) on Linux; %LOCALAPPDATA%\Bravik\flash-log.jsonl on Windows. Empty when
// neither variable gives a folder.
std::filesystem::path DefaultFlashLogPath();

// Appends the record as one whole line, creating the file and its folders when missing. Lines
// from several processes appending at once never interleave: each line is one write under an
// exclusive lock of the file. Returns an empty error code on success.
std::error_code AppendFlashRecord(const std::filesystem::path& log, const FlashRecord& record);

// --- The platform's part (flashlog/posix, flashlog/win32). ---

// Appends `line` (which ends with its line feed) to `file`, created when missing, with one write
// under an exclusive lock of the file.
std::error_code AppendLine(const std::filesystem::path& file, std::string_view line);
// Broken-down local time of `time`; false when the runtime cannot give it.
bool LocalTimeOf(std::time_t time, std::tm& local);
// The folder an environment variable names, when it is set to an absolute path; else empty.
std::filesystem::path EnvironmentFolder(const char* name);

}  // namespace bravik
