// Report layouts of the download protocol.
#include "download/protocol.h"

#include <algorithm>
#include <cstring>

namespace bravik {

// Both builders zero the whole buffer first, so whatever follows the ID and the eight payload
// bytes stays zero.
void BuildCommandReport(std::span<std::uint8_t> report) {
    std::fill(report.begin(), report.end(), 0);
    report[0] = REPORT_ID;
    std::memcpy(report.data() + 1, COMMAND_WORD, REPORT_PAYLOAD);
}

void BuildDataReport(std::span<std::uint8_t> report, const FirmwareImage& image, std::uint32_t k) {
    std::fill(report.begin(), report.end(), 0);
    report[0] = REPORT_ID;
    // k must stay below DATA_REPORT_COUNT: k = 2047 copies bytes 16376..16383.
    std::memcpy(report.data() + 1, image.data() + REPORT_PAYLOAD * k, REPORT_PAYLOAD);
}

}  // namespace bravik
