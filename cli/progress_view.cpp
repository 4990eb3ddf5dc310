// The progress bar and the block of per-device lines.
#include "cli/progress_view.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/terminal_text.h"
#include "download/protocol.h"
#include "flash/flash_job.h"

namespace bravik::cli {
namespace {

constexpr std::int32_t PROGRESS_PER_PERCENT = PROGRESS_DONE / 100;

}  // namespace

std::string FormatProgressBar(std::int32_t progress, int width) {
    progress = std::clamp(progress, 0, PROGRESS_DONE);
    const int filled =
        static_cast<int>(static_cast<std::int64_t>(progress) * width / PROGRESS_DONE);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%4d%%", progress / PROGRESS_PER_PERCENT);
    // Built by appending: GCC 12 at -O3 sees a false overlap in "[" + std::string(...).
    std::string bar;
    bar.reserve(static_cast<std::size_t>(width) + 8);
    bar += '[';
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), ' ');
    bar += ']';
    bar += percent;
    return bar;
}

std::vector<std::string> FormatProgressRows(const std::vector<ProgressRow>& rows, int columns) {
    // "[" + bar + "]" + " 100%" + " failed"
    const std::size_t barRoom = 1 + BLOCK_BAR_WIDTH + 2 + 5 + 7;
    std::vector<std::string> labels;
    std::size_t longest = 0;
    for (const bool withPort : {true, false}) {
        labels.clear();
        longest = 0;
        for (const ProgressRow& row : rows) {
            labels.push_back(EscapeControls(
                flash::DeviceLabel(row.Device, withPort ? row.Port : std::string())));
            longest = std::max(longest, labels.back().size());
        }
        if (columns <= 0 || longest + barRoom < static_cast<std::size_t>(columns)) break;
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string line = labels[i] + std::string(longest - labels[i].size() + 1, ' ') +
                           FormatProgressBar(rows[i].Progress, BLOCK_BAR_WIDTH);
        if (!rows[i].State.empty()) line += ' ' + rows[i].State;
        lines.push_back(std::move(line));
    }
    return lines;
}

CProgressBlock::CProgressBlock(std::ostream& terminal, std::size_t lines, int columns)
    : m_terminal(terminal), m_nLines(lines), m_nColumns(columns > 1 ? columns - 1 : 0) {}

void CProgressBlock::Draw(const std::vector<std::string>& lines) {
    // Back to the block's first line (ESC [ n A), then each line cleared (ESC [ K) and rewritten.
    if (m_bDrawn && m_nLines > 0) m_terminal << "\x1b[" << m_nLines << 'A';
    for (std::size_t i = 0; i < m_nLines; ++i) {
        std::string line = i < lines.size() ? lines[i] : std::string();
        if (m_nColumns > 0 && line.size() > m_nColumns) {
            // Cut between words where a space allows it, so that no word is left half shown.
            const std::size_t space = line.rfind(' ', m_nColumns);
            line.resize(space != std::string::npos && space > 0 ? space : m_nColumns);
        }
        m_terminal << '\r' << line << "\x1b[K\n";
    }
    m_terminal << std::flush;
    m_bDrawn = true;
}

void CProgressBlock::Erase() {
    // Up to the block's first line (ESC [ n A), and everything from there cleared (ESC [ J).
    if (m_bDrawn && m_nLines > 0) m_terminal << "\x1b[" << m_nLines << "A\r\x1b[J" << std::flush;
    m_bDrawn = false;
}

}  // namespace bravik::cli
