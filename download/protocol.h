// The download protocol's constants and report layouts. Every report is exactly the device's
// output report length L: byte 0 is the report ID 0x00, bytes 1..8 the payload, the rest zeros.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "image/firmware_image.h"

namespace bravik {

inline constexpr std::uint8_t REPORT_ID = 0x00;
inline constexpr std::size_t REPORT_PAYLOAD = 8;
inline constexpr std::uint32_t MIN_REPORT_LENGTH = 1 + REPORT_PAYLOAD;
inline constexpr std::uint32_t DATA_REPORT_COUNT = IMAGE_SIZE / REPORT_PAYLOAD;  // 2048
inline constexpr std::int32_t PROGRESS_DONE = 10000;
inline constexpr std::chrono::milliseconds PAUSE_AFTER_COMMAND{100};
inline constexpr std::chrono::milliseconds PAUSE_AFTER_FIRST_DATA{300};
inline constexpr std::chrono::milliseconds PAUSE_AFTER_DATA{1};
inline constexpr char COMMAND_WORD[] = "DOWNLOAD";

// Fills `report` (at least MIN_REPORT_LENGTH bytes) with the command report.
void BuildCommandReport(std::span<std::uint8_t> report);
// Fills `report` with data report k: image bytes 8k..8k+7.
void BuildDataReport(std::span<std::uint8_t> report, const FirmwareImage& image, std::uint32_t k);
// Progress after data report k was written: k x 10000 / 2048, rounded down.
constexpr std::int32_t ProgressAfterReport(std::uint32_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k * 80000u) >> 14);
}

}  // namespace bravik
