// bravik-cli's device commands (list, download).
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>

namespace bravik::cli {

// Adds the device subcommands to `app`; a command that runs stores its exit status in `status`.
void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status);

}  // namespace bravik::cli
