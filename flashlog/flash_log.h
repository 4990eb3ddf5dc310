// The flash log: one JSON line per device and run, appended by the command-line tool and the
// windows alike, so that a production line keeps a record of what each device was given. The
// record and its line are flashlog/flash_record.h's; this is the file that keeps them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "flashlog/flash_record.h"

namespace bravik {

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
// is `firmware`; waits for the lock `lockWait` at most (FlashLogError::Locked). A line that would
// pass the file size limit, or that a full disk has no room for, is refused before any of it is
// written (where the file system reserves room ahead: Linux). A write cut short all the same is
// cut back off the file (under the same lock) and its error returned; FlashLogError::CutShort
// when the cut-back fails.
std::error_code AppendLine(const std::filesystem::path& file, std::string_view line,
                           const std::filesystem::path& firmware,
                           std::chrono::milliseconds lockWait);
// The folder an environment variable names, when it is set to an absolute path; else empty.
std::filesystem::path EnvironmentFolder(const char* name);

}  // namespace bravik

template <>
struct std::is_error_code_enum<bravik::FlashLogError> : std::true_type {};
