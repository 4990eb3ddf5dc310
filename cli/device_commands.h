// bravik-cli's device commands: `list` (the HID interfaces present), `download` and `watch`.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "device/hid_enumeration.h"
#include "flash/options.h"

namespace bravik::cli {

// Adds the device subcommands to `app`; a command that runs stores its exit status in `status`.
//   list [--json]  a header line, then one line per HID interface, in search order, in aligned
//                  columns: node, vendor:product, port, output report length, name; "[target]"
//                  on 0E8F:310D, and why a node cannot be opened. With --json a JSON array of the
//                  same (see FormatInterfacesJson).
//                  Exit 0.
//   download, watch  see flash_commands.h.
void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status);

// The interfaces as a JSON array, one object per interface: path, vendor and product (four
// lower-case hexadecimal digits, null when unknown), output_report_length (null when unknown),
// name, port and target (a 0E8F:310D interface).
std::string FormatInterfacesJson(const std::vector<HidInterfaceInfo>& interfaces);

// Adds one of the options every flashing front end shares (flash/options.h: its name, its value's
// name and its rule) to `command`, storing its text in `text`.
void AddFlashOption(CLI::App& command, flash::FlashOption option, std::string& text,
                    const std::string& help);

// The shared options given (each text as typed, empty when not given), read by flash/options.h
// as the window's command line reads them.
flash::FlashOptions TakeFlashOptions(
    std::initializer_list<std::pair<flash::FlashOption, const std::string*>> given);

// --expect-checksum's help.
extern const char* const EXPECT_CHECKSUM_HELP;

// "0E8F:310D", as the product writes the identity.
std::string TargetName();

}  // namespace bravik::cli
