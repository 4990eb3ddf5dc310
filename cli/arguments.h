// The program's arguments as UTF-8 text, the form in which every command takes names.
#pragma once

#include <string>
#include <vector>

namespace bravik::cli {

// POSIX: `argv` as given (a name's bytes are the name). Windows: the wide command line
// (GetCommandLineW, split as CommandLineToArgvW splits it), converted once; the narrow `argv`,
// which the runtime made in the ANSI code page, is not used. The program's own name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Where --help sends the reader for more: the manual page where the system installs one
// (" (man bravik-cli tells more)"); nothing on Windows, whose installer ships no manual.
const char* ManualHint();

}  // namespace bravik::cli
