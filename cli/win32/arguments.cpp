// The arguments on Windows: the wide command line, so that a name in any language arrives whole.
#include "cli/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "encoding/win32/wide_text.h"

namespace bravik::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Only when the system cannot split its own command line (out of memory) are the runtime's
    // narrow arguments the better answer than none.
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

const char* ManualHint() { return ""; }

}  // namespace bravik::cli
