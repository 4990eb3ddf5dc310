// HID report descriptor parser: the output report length as Windows' HidP_GetCaps tells it.
#pragma once

#include <cstdint>
#include <span>

namespace bravik {

struct ReportDescriptorSummary {
    // 1 (the report-ID byte, sent even by devices without numbered reports) plus the largest
    // Output report in bytes over all report IDs, bits rounded up to whole bytes; 0 when the
    // descriptor declares no Output item. Saturates at 0xFFFF.
    std::uint16_t OutputReportByteLength = 0;
    // A Report ID item appeared.
    bool UsesReportIds = false;
    // False when the descriptor ended inside an item (a truncated read) or popped an empty
    // stack; what came before still counts.
    bool WellFormed = true;
};

// Walks the items of `descriptor` (short items of 0, 1, 2 or 4 data bytes; long items skipped
// whole) and keeps the global state that sizes reports: Report Size, Report Count and Report ID,
// saved and restored by Push and Pop. Every Output main item adds Report Size x Report Count bits
// to the Output report of the current report ID. Never reads outside `descriptor`.
ReportDescriptorSummary ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace bravik
