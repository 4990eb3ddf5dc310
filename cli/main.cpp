// bravik-cli: checksum, convert and download Intel HEX firmware for the 0E8F:310D device.
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) { return bravik::cli::Run(argc, argv, std::cout, std::cerr); }
