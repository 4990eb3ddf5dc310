// Progress on the terminal: one bar for one device, a block of lines redrawn in place for many.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace bravik::cli {

// A progress bar of `width` cells for a progress of 0..10000, e.g. "[#####     ]  50%".
std::string FormatProgressBar(std::int32_t progress, int width = 40);

// Bars in a block of several devices are short, so that a line with a port fits 80 columns.
constexpr int BLOCK_BAR_WIDTH = 20;

// One device in a block of bars: its path and port, its progress, and what the line ends with
// ("done", "failed", or nothing while it is written).
struct ProgressRow {
    std::string Device;
    std::string Port;
    std::int32_t Progress = 0;
    std::string State;
};

// The block's lines: each device's name (control characters escaped), the bars in one column
// after the longest name, then the state. On a terminal of `columns` too narrow for the names
// with their ports, the ports give way first, so that every bar still shows whole.
std::vector<std::string> FormatProgressRows(const std::vector<ProgressRow>& rows, int columns);

// A block of one line per device, drawn below the cursor and redrawn in place (the cursor goes
// back up the block's height). Lines are cut to the terminal's width, since a line that wraps
// would throw the redraw off.
class CProgressBlock {
public:
    // `columns`: the terminal's width; 0 when unknown (lines are then not cut).
    CProgressBlock(std::ostream& terminal, std::size_t lines, int columns);
    // Draws `lines` (as many as the block has), replacing what was drawn before.
    void Draw(const std::vector<std::string>& lines);
    // Forgets the block on screen (other lines were written below it): the next Draw starts a
    // new one.
    void Detach() { m_bDrawn = false; }
    // Takes the block off the screen (the cursor goes back to its first line, and the screen is
    // cleared from there), so that other lines can be written where it was; the next Draw starts
    // a new one.
    void Erase();
    std::size_t GetLineCount() const { return m_nLines; }

private:
    std::ostream& m_terminal;
    std::size_t m_nLines;
    std::size_t m_nColumns;
    bool m_bDrawn = false;
};

}  // namespace bravik::cli
