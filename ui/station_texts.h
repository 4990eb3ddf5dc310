// The texts of the station window, shared by the Qt and the Win32 station: the labels, the words
// of a row's state and the status lines (each one line: it may wrap, never break). Texts with
// %1, %2 are filled in by FillText.
#pragma once

namespace bravik {

// --- Labels and commands ---
inline constexpr const char* STATION_CAPTION = "Bravik station";
inline constexpr const char* STATION_ITEM = "S&tation...";  // in the menu beside About
// (not "&Station": Windows' system menu has "&Size")
inline constexpr const char* STATION_FILE_LABEL = "File:";
inline constexpr const char* STATION_OPEN = "&Open...";
inline constexpr const char* STATION_CHECKSUM_LABEL = "Checksum:";
inline constexpr const char* STATION_EXPECTED_LABEL = "&Expected checksum:";
inline constexpr const char* STATION_TARGET_LABEL = "Target cou&nt:";
inline constexpr const char* STATION_TARGET_NONE = "none";
inline constexpr const char* STATION_START = "&Start";
inline constexpr const char* STATION_STOP = "S&top";
inline constexpr const char* STATION_CLOSE = "&Close";
inline constexpr const char* STATION_RECORDS_LABEL = "Last records:";
// The findings of the loaded file, counted.
inline constexpr const char* STATION_FINDINGS_NONE = "Findings: none";
inline constexpr const char* STATION_FINDINGS_COUNT = "Findings: %1";
// The loaded file's SHA-256 and signature: the main window's texts (ui/texts.h SHA256_LABEL,
// COPY_TEXT, SIGNATURE_LINE), so that both say them alike.
inline constexpr const char* STATION_LOG = "Flash log: %1";
inline constexpr const char* STATION_NO_LOG = "Flash log: none (no folder for it is known)";
// The columns of the rows.
inline constexpr const char* STATION_COLUMN_PORT = "Port";
inline constexpr const char* STATION_COLUMN_NODE = "Node";
inline constexpr const char* STATION_COLUMN_PROGRESS = "Progress";
inline constexpr const char* STATION_COLUMN_STATE = "State";
inline constexpr const char* STATION_COLUMN_SECONDS = "Seconds";
// The node column: the node, then the device's serial number when it has one.
inline constexpr const char* STATION_NODE_SERIAL = "%1  (serial %2)";

// --- A row's state: a word beside its icon and colour ---
inline constexpr const char* STATION_STATE_WAITING = "waiting";
inline constexpr const char* STATION_STATE_WRITING = "writing";
inline constexpr const char* STATION_STATE_SUCCESS = "success";
inline constexpr const char* STATION_STATE_FAILED = "failed";

// --- Counters: passed, failed, total; then the target ("12 of 50") when there is one ---
inline constexpr const char* STATION_COUNTERS = "Passed: %1   Failed: %2   Total: %3";
inline constexpr const char* STATION_OF_TARGET = "%1 of %2";

// --- A record in the list: time, port, result, checksum; one the log refused adds its error ---
inline constexpr const char* STATION_RECORD = "%1  %2  %3  %4";
inline constexpr const char* STATION_RECORD_NO_PORT = "%1  %2  %3";  // of no device: a refusal
inline constexpr const char* STATION_RECORD_UNWRITTEN = "%1  (not written to the log: %2)";

// --- The status line ---
// Before any file: what to do first.
inline constexpr const char* STATION_NO_FILE_HINT =
    "No file is loaded: Open... chooses the firmware to flash.";
inline constexpr const char* STATION_READY = "Ready: press Start to flash every device plugged in.";
inline constexpr const char* STATION_STARTED =
    "Started: every device present and every one plugged in is flashed once per plug.";
inline constexpr const char* STATION_STOPPED =
    "Stopped: no new device is taken; transfers in progress finish.";
inline constexpr const char* STATION_TARGET_REACHED =
    "%1 of %2 flashed: the station stopped by itself.";
inline constexpr const char* STATION_FILE_CHANGED =
    "The file changed on disk: no new device is taken. It was loaded again; check it, then Start.";
inline constexpr const char* STATION_FILE_RELOADED =
    "The file changed on disk and was loaded again: check it before you Start.";
inline constexpr const char* STATION_STILL_FINISHING =
    "Transfers of the last start are still running: Start again once they have ended.";
// Closing a started station is asked first.
inline constexpr const char* STATION_CLOSE_QUESTION =
    "The station is started: close it and take no more devices?";
inline constexpr const char* STATION_CLOSE_REFUSED =
    "A device is being written: the window stays open until its transfer has ended.";
inline constexpr const char* STATION_LOG_UNWRITTEN = "The flash log did not take a record: %1";
inline constexpr const char* STATION_LOG_UNUSABLE =
    "Started, but the flash log cannot take records: %1";
inline constexpr const char* STATION_BAD_EXPECTED =
    "The expected checksum is four hexadecimal digits, or 64 (the file's SHA-256), not \"%1\": "
    "nothing starts until it is.";
inline constexpr const char* STATION_BAD_TARGET =
    "The target count is a number from 1 to %1 (empty: none), not \"%2\": nothing starts until "
    "it is.";
inline constexpr const char* STATION_CHECKING_FILE =
    "The file on disk is read again before the start: the station starts if it is unchanged.";
inline constexpr const char* STATION_NOT_STARTED = "The session could not be started: %1";
// The file cannot be read now: the file and the system's reason; where a reading stopped.
inline constexpr const char* STATION_FILE_NOT_OPENED = "%1 could not be opened: %2";
inline constexpr const char* STATION_FILE_NOT_READ = "The file could not be read: %1";

// --- The window's command line (bravik --station ...) ---
// (--count and --expect-checksum say what bravik-cli says: flash/options.h.)
inline constexpr const char* STATION_MISSING_VALUE = "%1 needs a value";
inline constexpr const char* STATION_NEEDS_FILE = "%1 goes with --station FILE.hex";

}  // namespace bravik
