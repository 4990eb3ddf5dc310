// The arguments on POSIX: the bytes the program was given.
#include "cli/arguments.h"

namespace bravik::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

const char* ManualHint() { return " (man bravik-cli tells more)"; }

}  // namespace bravik::cli
