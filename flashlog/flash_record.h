// One flash record and its line of JSON, without any file: what the flash log appends and what
// the page's WebAssembly core gives the page to keep, so that both write the same line.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace bravik {

// How one device's run ended, as the log names it.
enum class FlashResult {
    Success,  // every report was written
    Error,    // the transfer stopped part-way, or the device could not be opened
    Busy,     // another program was writing to the device
    Refused,  // nothing was sent: the file or the device was not fit to flash
    // The run started and its end was never recorded: a record written when a transfer starts
    // and replaced when it ends (the page's), so that a page closed mid-transfer still says a
    // device may hold incomplete firmware.
    Interrupted,
};

// "success", "error", "busy", "refused", "interrupted"
std::string_view FlashResultName(FlashResult result);

struct FlashRecord {
    std::chrono::system_clock::time_point Time;  // when the run started
    std::string File;                            // the HEX file, absolute path
    std::uint16_t Checksum = 0;                  // of the image that was (to be) sent
    std::string FileSha256;   // SHA-256 of the HEX file's bytes as read; empty: left out
    std::string ImageSha256;  // SHA-256 of the image's 16,384 bytes; empty: left out
    // What the file's signature said: "valid <key>", "unsigned", or why it was not valid;
    // empty: left out
    std::string Signature;
    // The SHA-256 of the verifying key's SubjectPublicKeyInfo (lower-case hex), with a valid
    // signature; empty: left out
    std::string Key;
    std::string Device;  // node or interface path; empty when none
    std::string Port;    // physical port; empty when not known
    std::string Serial;  // the device's USB serial number; empty when it has none (left out)
    FlashResult Result = FlashResult::Error;
    double Seconds = 0;   // from the run's start to its end
    std::string Reason;   // why it did not succeed; empty on success (left out of the line)
    bool Forced = false;  // the file had findings and the operator sent it anyway
    // What the firmware was pinned to: its checksum ("BA43") or its file's SHA-256; empty: no pin
    std::string Expected;
    std::string Pin;      // where that pin came from: "command line" or "window"
    std::string Mode;     // the front end that wrote it: "cli", "window", "station", "web"
    std::string Station;  // the host's name
    std::string User;     // the login name
    std::string Version;  // the program's version and build ("2.0.0+1a2b3c4d"); empty: left out
};

// The record as one line of JSON, without the line feed:
// {"time":"2026-12-15T09:30:00.123+01:00","file":...,"checksum":"BA43","device":...,"port":...,
//  "result":"success","seconds":2.61}
// with "file_sha256" and "image_sha256" after "checksum" when known and "serial" after "port"
// when the device has one, followed by "reason" when there is one, "forced":true for a file sent
// despite its findings, "expected" and "pin" when the firmware was pinned to a checksum, and
// "mode", "station", "user" and "version", each left out when empty. `time` is ISO 8601 in local
// time with its offset from UTC.
//
// Names are bytes and not always UTF-8 (a Latin-1 file name on Linux), yet JSON holds only
// Unicode text. So every string field (file, device, port, serial, reason) keeps each byte: valid
// UTF-8 is kept as it is, and each byte that is not part of a valid UTF-8 sequence is written as
// the four characters \xHH (a backslash, x and two upper-case hex digits; in the JSON text the
// backslash itself appears doubled, "caf\\xE9.hex"). So that this stays reversible, a backslash
// in a name that is followed by an x is itself written \x5C. Reading a value back: every \xHH is
// the byte HH, every other character is itself. Two different names never give the same line.
std::string FormatFlashRecord(const FlashRecord& record);

// ISO 8601 local time with milliseconds and the offset from UTC, e.g.
// 2026-12-15T09:30:00.123+01:00.
std::string FormatLocalTime(std::chrono::system_clock::time_point time);

// Broken-down local time of `time`; false when the runtime cannot give it.
bool LocalTimeOf(std::time_t time, std::tm& local);

}  // namespace bravik
