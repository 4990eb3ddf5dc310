// bravik-cli's device commands: `list` (the HID interfaces present) and `download FILE.hex`.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "device/hid_enumeration.h"

namespace bravik::cli {

// Adds the device subcommands to `app`; a command that runs stores its exit status in `status`.
//   list      one line per HID interface, in search order: node, vendor:product, output report
//             length, name; "[target]" on 0e8f:310d, and why a node cannot be opened. Exit 0.
//   download  loads FILE.hex (exit 2 or 3 as for checksum); a file with findings (as check lists
//             them) is refused with its findings on `err` and exit 6 before any device is
//             opened, unless --force is given. It opens the first target and sends the
//             image: "Download successful!" on `out` and exit 0; "Can't open device!" on `err`
//             and exit 4; "Download error!" on `err` and exit 5, each failure followed by a line
//             that says why. A progress bar goes to stderr only when `err` is std::cerr and
//             stderr is a terminal.
void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status);

// The line that follows "Can't open device!" when a target is present but its node could not be
// opened (`target.OpenError`): why (permission denied, busy, ...) and how an operator gets access.
std::string ExplainOpenFailure(const HidInterfaceInfo& target);

// A progress bar of `width` cells for a progress of 0..10000, e.g. "[#####     ]  50%".
std::string FormatProgressBar(std::int32_t progress, int width = 40);

}  // namespace bravik::cli
