// Parser for the uevent file of a HID device in sysfs (lines of KEY=VALUE).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bravik {

// The identity the kernel publishes as HID_ID=<bus>:<vendor>:<product>, hexadecimal fields
// (the kernel writes %04X:%08X:%08X).
struct HidId {
    std::uint16_t Bus = 0;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
};

// The value of the first `key`=... line of `uevent`, without the line end; nullopt when absent.
std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key);

// The HID_ID line of `uevent`; nullopt when it is missing or malformed (three hexadecimal
// fields of at most 8 digits each, every value within 16 bits, nothing else on the line).
std::optional<HidId> ParseHidId(std::string_view uevent);

// The HID_NAME line of `uevent` (the device's product string); empty when absent.
std::string ParseHidName(std::string_view uevent);

}  // namespace bravik
