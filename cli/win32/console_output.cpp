// The standard streams on Windows: a console is written in UTF-16 (WriteConsoleW), which shows
// every character; a pipe or a file gets the UTF-8 bytes unchanged.
#include "cli/console_output.h"

#include <windows.h>

#include <iostream>

#include "cli/win32/wide_text_buffer.h"

namespace bravik::cli {
namespace {

void WriteToConsoleWide(std::ostream& stream, DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return;
    stream.flush();
    // Never destroyed, deliberately: the standard streams are flushed into it at the very end of
    // the program, after every static object of ours is gone.
    stream.rdbuf(new CWideTextBuffer(ConsoleWriter(handle)));
}

}  // namespace

void SetUpConsoleOutput() {
    WriteToConsoleWide(std::cout, STD_OUTPUT_HANDLE);
    WriteToConsoleWide(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace bravik::cli
