// bravik-cli: checksum, convert and download Intel HEX firmware for the 0E8F:310D device.
#include <csignal>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // Past a file size limit (ulimit -f) a write then fails with EFBIG, which is reported and
    // removes the pending file, instead of the signal killing the program and leaving it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return bravik::cli::Run(argc, argv, std::cout, std::cerr);
}
