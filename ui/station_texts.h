// The texts of the station window, shared by the Qt and the Win32 station: the labels, the words
// of a row's state and the status lines (each one line: it may wrap, never break). Texts with
// %1, %2 are filled in by FillText.
#pragma once

#include "i18n/marker.h"

namespace bravik {

// --- Labels and commands ---
inline constexpr const char* STATION_CAPTION = N_("Bravik station");
inline constexpr const char* STATION_ITEM = N_("S&tation...");  // in the menu beside About
// (not "&Station": Windows' system menu has "&Size")
inline constexpr const char* STATION_FILE_LABEL = N_("File:");
inline constexpr const char* STATION_OPEN = N_("&Open...");
inline constexpr const char* STATION_CHECKSUM_LABEL = N_("Checksum:");
inline constexpr const char* STATION_EXPECTED_LABEL = N_("&Expected checksum:");
inline constexpr const char* STATION_TARGET_LABEL = N_("Target cou&nt:");
inline constexpr const char* STATION_TARGET_NONE = N_("none");
// Copies the expected checksum whole (a SHA-256 shows shortened), as Cop&y copies the file's.
inline constexpr const char* STATION_COPY_PIN = N_("Co&py");
inline constexpr const char* STATION_START = N_("&Start");
inline constexpr const char* STATION_STOP = N_("S&top");
inline constexpr const char* STATION_CLOSE = N_("&Close");
inline constexpr const char* STATION_RECORDS_LABEL = N_("Last records:");
// The findings of the loaded file, counted.
inline constexpr const char* STATION_FINDINGS_NONE = N_("Findings: none");
inline constexpr const char* STATION_FINDINGS_COUNT = N_("Findings: %1");
// The loaded file's SHA-256 and signature: the main window's texts (ui/texts.h SHA256_LABEL,
// COPY_TEXT, SIGNATURE_LINE), so that both say them alike.
inline constexpr const char* STATION_LOG = N_("Flash log: %1");
inline constexpr const char* STATION_NO_LOG = N_("Flash log: none (no folder for it is known)");
// The columns of the rows.
inline constexpr const char* STATION_COLUMN_PORT = N_("Port");
inline constexpr const char* STATION_COLUMN_NODE = N_("Node");
inline constexpr const char* STATION_COLUMN_PROGRESS = N_("Progress");
inline constexpr const char* STATION_COLUMN_STATE = N_("State");
inline constexpr const char* STATION_COLUMN_SECONDS = N_("Seconds");
// The node column: the node, then the device's serial number when it has one (both as
// ui/device_names.h shows them).
inline constexpr const char* STATION_NODE_SERIAL = N_("%1  (serial %2)");

// --- A row's state: a word beside its icon and colour ---
inline constexpr const char* STATION_STATE_WAITING = N_("waiting");
inline constexpr const char* STATION_STATE_WRITING = N_("writing");
inline constexpr const char* STATION_STATE_SUCCESS = N_("success");
inline constexpr const char* STATION_STATE_FAILED = N_("failed");
inline constexpr const char* STATION_STATE_FAILED_BECAUSE = N_("failed: %1");  // the reason

// --- Counters: passed, failed, total; then the target ("12 of 50") when there is one ---
inline constexpr const char* STATION_COUNTERS = N_("Passed: %1   Failed: %2   Total: %3");
inline constexpr const char* STATION_OF_TARGET = N_("%1 of %2");

// --- A record in the list: time, port, result, checksum; one the log refused adds its error ---
inline constexpr const char* STATION_RECORD = "%1  %2  %3  %4";
inline constexpr const char* STATION_RECORD_NO_PORT = "%1  %2  %3";  // of no device: a refusal
inline constexpr const char* STATION_RECORD_UNWRITTEN = N_("%1  (not written to the log: %2)");

// --- The status line ---
// Before any file: what to do first.
inline constexpr const char* STATION_NO_FILE_HINT =
    N_("No file is loaded: Open... chooses the firmware to flash.");
inline constexpr const char* STATION_READY =
    N_("Ready: press Start to flash every device plugged in.");
inline constexpr const char* STATION_STARTED =
    N_("Started: every device present and every one plugged in is flashed once per plug.");
inline constexpr const char* STATION_STOPPED =
    N_("Stopped: no new device is taken; transfers in progress finish.");
// A device's flash has ended: its port (short), and the seconds it took or why it failed.
inline constexpr const char* STATION_LAST_SUCCESS = N_("Last transfer: %1 flashed in %2 s.");
inline constexpr const char* STATION_LAST_FAILED = N_("Last transfer: %1 failed: %2");
inline constexpr const char* STATION_TARGET_REACHED =
    N_("%1 of %2 flashed: the station stopped by itself.");
inline constexpr const char* STATION_FILE_CHANGED = N_(
    "The file changed on disk: no new device is taken. It was loaded again; check it, then Start.");
inline constexpr const char* STATION_FILE_RELOADED =
    N_("The file changed on disk and was loaded again: check it before you Start.");
inline constexpr const char* STATION_STILL_FINISHING =
    N_("Transfers of the last start are still running: Start again once they have ended.");
// Closing a started station is asked first.
inline constexpr const char* STATION_CLOSE_QUESTION =
    N_("The station is started: close it and take no more devices?");
inline constexpr const char* STATION_CLOSE_REFUSED =
    N_("A device is being written: the window stays open until its transfer has ended.");
inline constexpr const char* STATION_LOG_UNWRITTEN = N_("The flash log did not take a record: %1");
// Records the log refused wait for it (%1 how many, %2 why), before the status line (%3).
inline constexpr const char* STATION_RECORDS_WAITING =
    N_("Records waiting for the flash log: %1 (%2). %3");
inline constexpr const char* STATION_LOG_UNUSABLE =
    N_("Started, but the flash log cannot take records: %1");
inline constexpr const char* STATION_BAD_EXPECTED =
    N_("The expected checksum is four hexadecimal digits, or 64 (the file's SHA-256), not "
       "\"%1\": nothing starts until it is.");
inline constexpr const char* STATION_BAD_TARGET =
    N_("The target count is a number from 1 to %1 (empty: none), not \"%2\": nothing starts until "
       "it is.");
inline constexpr const char* STATION_CHECKING_FILE =
    N_("The file on disk is read again before the start: the station starts if it is unchanged.");
inline constexpr const char* STATION_NOT_STARTED = N_("The session could not be started: %1");
// The file cannot be read now: the file and the system's reason; where a reading stopped.
inline constexpr const char* STATION_FILE_NOT_OPENED = N_("%1 could not be opened: %2");
inline constexpr const char* STATION_FILE_NOT_READ = N_("The file could not be read: %1");

// --- On stderr, at the end, for records the log never took: bravik-cli's own lines ---
inline constexpr const char* STATION_LOG_WARNING =
    N_("warning: %1; records it cannot take are printed here");
inline constexpr const char* STATION_LOG_NOT_WRITTEN = N_("cannot write the flash log %1: %2");
inline constexpr const char* STATION_UNLOGGED_RECORD = N_("unlogged record: %1");

// --- The window's command line (bravik --station ...) ---
// (--count and --expect-checksum say what bravik-cli says: flash/options.h.)
inline constexpr const char* STATION_MISSING_VALUE = N_("%1 needs a value");
inline constexpr const char* STATION_NEEDS_FILE = N_("%1 goes with --station FILE.hex");

}  // namespace bravik
