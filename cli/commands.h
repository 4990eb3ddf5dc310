// bravik-cli's commands, callable with chosen streams so that tests run them in-process.
#pragma once

#include <iosfwd>
#include <string>

namespace bravik::cli {

// Exit statuses of bravik-cli.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_USAGE = 1,
    EXIT_FILE = 2,           // a file cannot be opened, read or written
    EXIT_FORMAT = 3,         // a HEX record ends too early
    EXIT_NO_DEVICE = 4,      // "Can't open device!"
    EXIT_TRANSFER = 5,       // "Download error!"
    EXIT_FINDINGS = 6,       // the HEX file has findings (check; download without --force), or
                             // its signature is refused (verify; download without
                             // --allow-unsigned)
    EXIT_INTERRUPTED = 130,  // stopped by the operator (a Ctrl-C after a first signal)
};

// Each exit status with what it means, in one line: the end of --help, and what the manual's
// EXIT STATUS must agree with.
struct ExitStatusText {
    int Status;
    const char* Meaning;
};
inline constexpr ExitStatusText EXIT_STATUS_TEXTS[] = {
    {EXIT_OK, "done"},
    {EXIT_USAGE, "wrong arguments"},
    {EXIT_FILE, "a file cannot be opened, read or written"},
    {EXIT_FORMAT, "a HEX record ends too early"},
    {EXIT_NO_DEVICE, "Can't open device!"},
    {EXIT_TRANSFER, "Download error! (any device of --all)"},
    {EXIT_FINDINGS,
     "findings, a refused signature or another checksum than --expect-checksum (check, verify, "
     "download, watch)"},
    {EXIT_INTERRUPTED, "interrupted (a Ctrl-C after a first signal, or a signal during --wait)"},
};

// The lines that end --help: "Exit status ...:", then one line per status (no newline after the
// last).
std::string ExitStatusHelp();

// Parses `argv` and runs the command; everything for the operator goes to `out` and `err`.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace bravik::cli
