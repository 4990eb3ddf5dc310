// Parser for the uevent file of a HID device in sysfs.
#include "device/linux/uevent.h"

#include <charconv>

namespace bravik {
namespace {

constexpr std::size_t MAX_FIELD_DIGITS = 8;

// One hexadecimal field of HID_ID, at most 8 digits and within 16 bits.
std::optional<std::uint16_t> HexField(std::string_view text) {
    // Eight digits always fit the 32-bit value, so padded fields such as 00001234 parse without
    // overflow.
    if (text.empty() || text.size() > MAX_FIELD_DIGITS) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first non-hex character, so the end must be reached: "0x12" stops at
    // the x and is refused. The range check keeps the cast from dropping high bits.
    if (error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        // A last line without a newline leaves nothing, which ends the loop.
        uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The size test makes the index valid; the '=' test keeps HID_ID from matching a longer
        // key that starts with it.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            // A view into the caller's text, valid only as long as that text. "KEY=" gives an
            // empty value, not nullopt.
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<HidId> ParseHidId(std::string_view uevent) {
    const auto value = UeventValue(uevent, "HID_ID");
    if (!value) return std::nullopt;
    const std::size_t first = value->find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = value->find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = HexField(value->substr(0, first));
    const auto vendor = HexField(value->substr(first + 1, second - first - 1));
    // Takes all that is left, so a third colon lands here and HexField refuses it.
    const auto product = HexField(value->substr(second + 1));
    if (!bus || !vendor || !product) return std::nullopt;
    return HidId{*bus, *vendor, *product};
}

std::string ParseHidName(std::string_view uevent) {
    return std::string(UeventValue(uevent, "HID_NAME").value_or(std::string_view{}));
}

}  // namespace bravik
