// HID report descriptors for the simulated devices: the bytes a kernel would show in sysfs.
#pragma once

#include <cstdint>
#include <vector>

namespace bravik::sim {

// A vendor-defined device whose Output report is `outputLength` - 1 bytes (so that a host
// computes an output report length of `outputLength`, report-ID byte included), with a 64-byte
// Input report. With `reportIds`, the reports are numbered: report 1 carries the long Output
// report, report 2 a shorter one and the Input report, and the report-2 globals sit between
// Push and Pop. `outputLength` 1 gives no Output report at all (length 0 to the host).
std::vector<std::uint8_t> BuildTargetDescriptor(std::uint16_t outputLength, bool reportIds);
// A boot keyboard: 8-byte Input report, 5 LED bits + 3 padding bits of Output (length 2).
std::vector<std::uint8_t> BuildKeyboardDescriptor();
// A mouse: Input only (length 0).
std::vector<std::uint8_t> BuildMouseDescriptor();

}  // namespace bravik::sim
