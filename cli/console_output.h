// How bravik-cli's standard streams reach a console, so that names in any language show as
// written. Called once at start, before anything is written.
#pragma once

namespace bravik::cli {

// POSIX: nothing (the terminal takes the UTF-8 bytes). Windows: std::cout and std::cerr, when
// they are a console, write their UTF-8 text through WriteConsoleW; to a pipe or a file they
// write the UTF-8 bytes as they are.
void SetUpConsoleOutput();

}  // namespace bravik::cli
