// bravik-cli's device commands: none yet.
#include "cli/device_commands.h"

namespace bravik::cli {

void AddDeviceCommands(CLI::App&, std::ostream&, std::ostream&, int&) {}

}  // namespace bravik::cli
