// bravik-cli: checksum, check, convert and download Intel HEX firmware for the 0E8F:310D device.
#include <iostream>

#include "cli/commands.h"
#include "cli/process_setup.h"

int main(int argc, char** argv) {
    bravik::cli::SetUpProcess();
    return bravik::cli::Run(argc, argv, std::cout, std::cerr);
}
