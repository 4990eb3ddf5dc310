// Feeds arbitrary bytes to the HID report descriptor parser: a device's descriptor is outside
// input, so the parser must never crash or read past the end, whatever it is given.
#include <cstdint>
#include <span>

#include "device/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bravik::ParseReportDescriptor(std::span<const std::uint8_t>(data, size));
    return 0;
}
