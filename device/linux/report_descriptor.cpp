// HID report descriptor parser: sums the Output main items per report ID.
#include "device/linux/report_descriptor.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace bravik {
namespace {

// Item prefix layout: bits 0-1 data size code, bits 2-3 type, bits 4-7 tag.
constexpr std::uint8_t LONG_ITEM_PREFIX = 0xFE;
constexpr std::uint8_t TYPE_MAIN = 0;
constexpr std::uint8_t TYPE_GLOBAL = 1;
constexpr std::uint8_t TAG_MAIN_OUTPUT = 0x9;
constexpr std::uint8_t TAG_GLOBAL_REPORT_SIZE = 0x7;
constexpr std::uint8_t TAG_GLOBAL_REPORT_ID = 0x8;
constexpr std::uint8_t TAG_GLOBAL_REPORT_COUNT = 0x9;
constexpr std::uint8_t TAG_GLOBAL_PUSH = 0xA;
constexpr std::uint8_t TAG_GLOBAL_POP = 0xB;
// The largest value the 16-bit OutputReportByteLength holds; both the running bit sums and the
// final byte count are clamped by it.
constexpr std::uint64_t MAX_LENGTH = 0xFFFF;

// The part of the global item state that sizes a report.
struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;  // 0: no Report ID item yet
};

// Joins the bytes little-endian: 0x2C 0x01 gives 0x012C, 300. No bytes give 0. The span must hold
// at most 4 bytes, or the shift would reach the width of the value.
std::uint32_t ItemData(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < data.size(); ++i) value |= std::uint32_t{data[i]} << (8 * i);
    return value;
}

}  // namespace

ReportDescriptorSummary ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    ReportDescriptorSummary summary;
    GlobalState state;
    std::vector<GlobalState> stack;
    // An entry appears with the first Output item of its ID, even one that adds no bits, so an
    // empty map means that no Output item was seen.
    std::map<std::uint32_t, std::uint64_t> outputBits;  // by report ID

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        const std::size_t left = descriptor.size() - pos - 1;
        // Tested before the short decoding, which would take 0xFE for an item with two data bytes.
        if (prefix == LONG_ITEM_PREFIX) {
            // Long items carry no sizing information (none is defined); skip them whole.
            if (left < 2 || left - 2 < descriptor[pos + 1]) {
                // The test for two bytes comes first, so that the size byte exists and the
                // unsigned `left - 2` cannot wrap.
                summary.WellFormed = false;
                break;
            }
            // Prefix, size byte and tag byte, then the data: a size byte of 5 moves on by 8.
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        const std::size_t sizeCode = prefix & 0x3;
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        if (left < dataSize) {
            summary.WellFormed = false;
            break;
        }
        const std::uint8_t type = (prefix >> 2) & 0x3;
        const std::uint8_t tag = prefix >> 4;
        const std::uint32_t value = ItemData(descriptor.subspan(pos + 1, dataSize));
        pos += 1 + dataSize;

        // Tag 9 alone is ambiguous: 0x91 is an Output item, 0x95 a Report Count, and only the type
        // bits differ.
        if (type == TYPE_MAIN && tag == TAG_MAIN_OUTPUT) {
            std::uint64_t& bits = outputBits[state.reportId];
            // Widened before multiplying, since two 32-bit values can overflow 32 bits. Clamping
            // after each item keeps the next sum within 64 bits. Size 8 and count 64 add 512 bits.
            bits = std::min<std::uint64_t>(
                bits + std::uint64_t{state.reportSize} * state.reportCount, MAX_LENGTH * 8);
        } else if (type == TYPE_GLOBAL) {
            switch (tag) {
                case TAG_GLOBAL_REPORT_SIZE:
                    state.reportSize = value;
                    break;
                case TAG_GLOBAL_REPORT_COUNT:
                    state.reportCount = value;
                    break;
                case TAG_GLOBAL_REPORT_ID:
                    state.reportId = value;
                    summary.UsesReportIds = true;
                    break;
                case TAG_GLOBAL_PUSH:
                    // The copy includes the report ID, so a Pop also returns to the earlier
                    // report.
                    stack.push_back(state);
                    break;
                case TAG_GLOBAL_POP:
                    if (stack.empty()) {
                        // The state stays as it was and the walk goes on, unlike after a truncated
                        // item.
                        summary.WellFormed = false;
                    } else {
                        state = stack.back();
                        stack.pop_back();
                    }
                    break;
                default:
                    break;
            }
        }
    }

    if (!outputBits.empty()) {
        std::uint64_t largest = 0;
        // Rounded up per report, not per item: two 4-bit items of one ID make 1 byte, 12 bits make
        // 2.
        for (const auto& [id, bits] : outputBits) largest = std::max(largest, (bits + 7) / 8);
        summary.OutputReportByteLength =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(1 + largest, MAX_LENGTH));
    }
    return summary;
}

}  // namespace bravik
