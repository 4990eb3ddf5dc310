// Loading a HEX file for a command, with every failure reported on `err`.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace bravik {
class CDownloader;
struct HexDiagnosis;
}  // namespace bravik

namespace bravik::cli {

class CRunLog;

// Returns EXIT_OK, EXIT_FILE (cannot open or read) or EXIT_FORMAT (a record ends too early).
int LoadOrReport(CDownloader& downloader, const std::string& hexPath, std::ostream& err);

// Loads `hexPath` for flashing: EXIT_OK, the failure of LoadOrReport, or EXIT_FINDINGS when the
// file has findings and `force` is off. The findings go to `err` either way; a refusal says
// that nothing was sent.
int LoadForFlashing(CDownloader& downloader, const std::string& hexPath, bool force,
                    std::ostream& err);

// EXIT_OK when `expected` is empty or is the loaded image's checksum; else EXIT_FINDINGS, with
// both checksums on `err` and the refusal recorded in `log` (result "refused", for `device`).
int RefuseUnexpectedChecksum(const CDownloader& loaded, std::optional<std::uint16_t> expected,
                             CRunLog& log, std::chrono::system_clock::time_point started,
                             const std::string& device, std::ostream& err);

// One line per finding, compiler style: "FILE:LINE: text", or "FILE: text" for the whole file.
void PrintFindings(const std::string& hexPath, const HexDiagnosis& diagnosis, std::ostream& out);

}  // namespace bravik::cli
