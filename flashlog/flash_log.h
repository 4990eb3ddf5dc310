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
    double Seconds = 0;    // from the run's start to its end
    std::string Reason;    // why it did not succeed; empty on success (left out of the line)
    bool Forced = false;   // the file had findings and the operator sent it anyway
    std::string Expected;  // the checksum the firmware was pinned to ("BA43"); empty: no pin
    std::string Pin;       // where that pin came from: "command line" or "window"
    std::string Mode;      // the front end that wrote it: "cli", "window", "station"
    std::string Station;   // the host's name
    std::string User;      // the login name
};

// The record as one line of JSON, without the line feed:
// {"time":"2026-12-15T09:30:00.123+01:00","file":...,"checksum":"BA43","device":...,"port":...,
//  "result":"success","seconds":2.61}
// followed by "reason" when there is one, "forced":true for a file sent despite its findings,
// "expected" and "pin" when the firmware was pinned to a checksum, and
// "mode", "station" and "user", each left out when empty.
// `time` is ISO 8601 in local time with its offset from UTC.
//
// Names are bytes and not always UTF-8 (a Latin-1 file name on Linux), yet JSON holds only
// Unicode text. So every string field (file, device, port, reason) keeps each byte: valid UTF-8
// is kept as it is, and each byte that is not part of a valid UTF-8 sequence is written as the
// four characters \xHH (a backslash, x and two upper-case hex digits; in the JSON text the
// backslash itself appears doubled, "caf\\xE9.hex"). So that this stays reversible, a backslash
// in a name that is followed by an x is itself written \x5C. Reading a value back: every \xHH is
// the byte HH, every other character is itself. Two different names never give the same line.
std::string FormatFlashRecord(const FlashRecord& record);

// ISO 8601 local time with milliseconds and the offset from UTC, e.g.
// 2026-12-15T09:30:00.123+01:00.
std::string FormatLocalTime(std::chrono::system_clock::time_point time);

// The default log: $XDG_STATE_HOME/bravik/flash-log.jsonl (XDG_STATE_HOME unset or not absolute:
// $HOME/.local/state) on Linux; %LOCALAPPDATA%\Bravik\flash-log.jsonl on Windows. Empty when
// neither variable gives a folder.
std::filesystem::path DefaultFlashLogPath();

// Why a log refuses a record, besides the system's own errors (errno values in
// std::generic_category on POSIX, Windows error codes in std::system_category).
enum class FlashLogError {
    NotRegularFile = 1,  // a FIFO, a device node, a folder...: a log is a regular file
    FirmwareFile,        // the log is the HEX file that the run flashes
    Locked,              // another process held the log's lock for all of FLASH_LOG_LOCK_WAIT
    NoLocation,          // the environment names no folder for the log
    CutShort,  // a line was cut short and could not be cut back off: the log ends in part of it
};
const std::error_category& FlashLogCategory();
std::error_code make_error_code(FlashLogError error);

// How long an append waits for another process to release the log's lock before giving up: a
// run must never hang on its log, whoever holds the lock.
inline constexpr std::chrono::milliseconds FLASH_LOG_LOCK_WAIT{2000};

// Whether `log` can take the records of a run that flashes `firmware` (the HEX file; empty when
// there is none), checked without opening or creating anything, so that a front end can warn
// before a device is written: empty when `log` is a regular file other than `firmware`, or does
// not exist yet; FlashLogError::NotRegularFile, FlashLogError::FirmwareFile (the same file by
// identity, whatever the spelling or link), or the system's error otherwise. AppendFlashRecord
// checks again, so a log that changed since is still refused.
std::error_code CheckFlashLog(const std::filesystem::path& log,
                              const std::filesystem::path& firmware);

// Appends the record as one whole line, creating the file and its folders when missing. Lines
// from several processes appending at once never interleave: each line is one write under an
// exclusive lock of the file. A record is whole or absent: when the write is cut short (a full
// disk, a file size limit), the file is cut back to the length it had and the system's error is
// returned (ENOSPC, EFBIG...), or FlashLogError::CutShort when the cut-back failed too. A record
// never starts inside a line: when the log does not end with a line feed (a line cut short that
// could not be cut back, a crash, another program), one goes before the record, in the same
// write. Never blocks for long: a log that is not a regular file (a FIFO nobody reads, a device
// node) or that is the record's own HEX file (record.File) is refused without a byte written, and
// a lock held by another process is waited for FLASH_LOG_LOCK_WAIT at most. Returns an empty
// error code only when the whole line is in the file; else as CheckFlashLog, FlashLogError::Locked
// or as above. Any thread may call it.
std::error_code AppendFlashRecord(const std::filesystem::path& log, const FlashRecord& record);

// --- The platform's part (flashlog/posix, flashlog/win32). ---

// CheckFlashLog for a non-empty `file`.
std::error_code CheckLogFile(const std::filesystem::path& file,
                             const std::filesystem::path& firmware);
// Appends `line` (which ends with its line feed) to `file`, created when missing, with one write
// under an exclusive lock of the file, preceded in that write by a line feed when the file is not
// empty and does not end with one. Refuses, without writing, a file that is not a regular one or
// is `firmware`; waits for the lock `lockWait` at most (FlashLogError::Locked). A write cut short
// is cut back off the file (under the same lock) and its error returned; FlashLogError::CutShort
// when the cut-back fails.
std::error_code AppendLine(const std::filesystem::path& file, std::string_view line,
                           const std::filesystem::path& firmware,
                           std::chrono::milliseconds lockWait);
// Broken-down local time of `time`; false when the runtime cannot give it.
bool LocalTimeOf(std::time_t time, std::tm& local);
// The folder an environment variable names, when it is set to an absolute path; else empty.
std::filesystem::path EnvironmentFolder(const char* name);

}  // namespace bravik

template <>
struct std::is_error_code_enum<bravik::FlashLogError> : std::true_type {};
