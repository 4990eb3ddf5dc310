// bravik-cli: checksum, check, convert and download Intel HEX firmware for the 0E8F:310D device.
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "flash/process_setup.h"

int main(int argc, char** argv) {
    // Without a standard fd the next file opened would take its number.
    if (!bravik::flash::SetUpProcess()) return bravik::cli::EXIT_FILE;
    bravik::cli::SetUpConsoleOutput();
    // Every name inside the program is UTF-8, on Windows too.
    const std::vector<std::string> arguments = bravik::cli::Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return bravik::cli::Run(static_cast<int>(arguments.size()), pointers.data(), std::cout,
                            std::cerr);
}
