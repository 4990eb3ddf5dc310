// What bravik-cli may draw on the terminal: progress is drawn only where a person watches it.
#pragma once

namespace bravik::cli {

// True when the process's stderr is a terminal (a console on Windows).
bool StderrIsTerminal();
// Columns of stderr's terminal; 0 when unknown.
int StderrColumns();
// Makes stderr's terminal follow cursor movements (escape sequences), so that several lines can
// be redrawn in place; false when it cannot (the caller then draws nothing it would redraw).
bool EnableCursorMovement();

}  // namespace bravik::cli
