// Loading a HEX file for a command, with every failure reported on `err`.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "flash/loaded_firmware.h"

namespace bravik::cli {

class CRunLog;

// Reads `hexPath` into `firmware`, its signature checked against `keys` (nullptr: the
// machine's): EXIT_OK, EXIT_FILE (cannot open or read) or EXIT_FORMAT (a record ends too early),
// each failure reported on `err`.
int LoadOrReport(std::optional<flash::CLoadedFirmware>& firmware, const std::string& hexPath,
                 std::ostream& err, const flash::KeyRing* keys = nullptr);

// The command line's pin (--expect-checksum): a checksum or the file's SHA-256; neither: none.
struct ExpectedFirmware {
    std::optional<std::uint16_t> Checksum;
    std::string Sha256;  // lower-case hex
};

// Reads `hexPath` for a flash with the command line's pin `expected`, shows its findings on `err`
// and asks whether it may be sent (`consent`: what the operator said to send anyway): the status
// of LoadOrReport, with `firmware` and `check` set when it is EXIT_OK.
int LoadAndCheck(const std::string& hexPath, const ExpectedFirmware& expected,
                 flash::FlashConsent consent, std::optional<flash::CLoadedFirmware>& firmware,
                 flash::FlashCheck& check, std::ostream& err);

// A refusal's reason as the operator reads it, with the option that sends the file anyway where
// one does: "FILE has findings; nothing was sent (--force sends it anyway)". download, watch and
// verify say it alike.
std::string DescribeRefusal(const flash::FlashCheck& check);

// EXIT_OK when `check` lets the flash start; else EXIT_FINDINGS, with its reason (and the option
// that sends it anyway, where one does) on `err` and the refusal recorded in `log` (for `device`,
// when one was named).
int ReportRefusal(const flash::FlashCheck& check, CRunLog& log,
                  std::chrono::system_clock::time_point started, const std::string& device,
                  std::ostream& err);

// One line per finding, compiler style: "FILE:LINE: text", or "FILE: text" for the whole file.
void PrintFindings(const std::string& hexPath, const HexDiagnosis& diagnosis, std::ostream& out);

}  // namespace bravik::cli
