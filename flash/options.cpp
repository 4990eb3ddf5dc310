// Reading --log, --count and --expect-checksum: one parser each, for every front end.
#include "flash/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "flash/sha256.h"

namespace bravik::flash {
namespace {

// Turns option text into values in two layers. The parsers accept or refuse a string as a whole,
// and CheckFlashOption and TakeFlashOption pick the parser by option. TakeFlashOption checks a
// value first and parses it a second time to store it, so a refused value never touches the
// caller's FlashOptions. Names and value labels are looked up in FLASH_OPTIONS, and no state is
// kept between calls.
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<unsigned> ParseFlashCount(std::string_view text) {
    // from_chars alone would take what follows a number, and a leading "+" or "-" is no count.
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDecimalDigit)) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: "4294967296" makes from_chars report an error and is
    // refused, as is "0", while "007" gives 7.
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

std::string FlashCountRule() {
    return "N must be a number from 1 to " + std::to_string(MAX_FLASH_COUNT);
}

std::optional<std::uint16_t> ParseExpectedChecksum(std::string_view text) {
    // The four digits are counted after the prefix is gone: "0xBA43" becomes "BA43" and passes,
    // "0x12" becomes "12" and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), IsHexDigit)) return std::nullopt;
    std::uint16_t value = 0;
    // The result needs no check: four hexadecimal digits reach 0xFFFF at most, which just fits 16
    // bits.
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

std::optional<std::string> ParseExpectedSha256(std::string_view text) {
    if (text.size() != SHA256_HEX_DIGITS || !std::all_of(text.begin(), text.end(), IsHexDigit))
        return std::nullopt;
    std::string lower(text);
    // FirmwarePin::Sha256 is kept in lower case, so a pin typed as "AB..." must end up as the same
    // string as "ab...".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::optional<FlashOption> FindFlashOption(std::string_view name) {
    for (const FlashOptionName& option : FLASH_OPTIONS)
        if (name == option.Name) return option.Option;
    return std::nullopt;
}

const char* FlashOptionText(FlashOption option) {
    for (const FlashOptionName& name : FLASH_OPTIONS)
        if (name.Option == option) return name.Name;
    return "";
}

const char* FlashOptionValue(FlashOption option) {
    for (const FlashOptionName& name : FLASH_OPTIONS)
        if (name.Option == option) return name.Value;
    return "";
}

std::string CheckFlashOption(FlashOption option, const std::string& value) {
    switch (option) {
        case FlashOption::Log:
            return {};  // any name; an empty one is the default log
        case FlashOption::ExpectChecksum:
            // The accepted lengths (4, or 6 with 0x, against 64) never overlap, so a value
            // satisfies at most one of the two parsers.
            return ParseExpectedChecksum(value) || ParseExpectedSha256(value)
                       ? std::string()
                       : std::string(CHECKSUM_RULE);
        case FlashOption::Count:
            return ParseFlashCount(value) ? std::string() : FlashCountRule();
    }
    return {};
}

std::string TakeFlashOption(FlashOption option, const std::string& value, FlashOptions& options) {
    if (const std::string rule = CheckFlashOption(option, value); !rule.empty())
        return OptionError(FlashOptionText(option), rule);
    switch (option) {
        case FlashOption::Log:
            options.LogPath = value;
            break;
        case FlashOption::ExpectChecksum:
            // Both fields are assigned each time, so the last pin replaces an earlier one of the
            // other kind: a SHA-256 given after "ba43" resets Expected to nullopt.
            options.Expected = ParseExpectedChecksum(value);
            options.ExpectedSha256 = ParseExpectedSha256(value).value_or(std::string());
            break;
        case FlashOption::Count:
            // The check above has already passed, so the fallback 0, which would mean no end by
            // count, is not reached.
            options.Count = ParseFlashCount(value).value_or(0);
            break;
    }
    return {};
}

std::string OptionError(std::string_view option, std::string_view rule) {
    std::string text(option);
    text += ": ";
    text += rule;
    return text;
}

}  // namespace bravik::flash
