// The options the flashing front ends share on their command lines, read once for bravik-cli
// (download, watch) and the windows' station alike: --log, --expect-checksum and --count, with
// the same names, the same limits and the same texts for a value that is refused.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace bravik::flash {

// The largest --count: as many successes as the session's counter holds.
inline constexpr unsigned MAX_FLASH_COUNT = std::numeric_limits<unsigned>::max();

// Why a --expect-checksum value is refused (the option's name goes before it: "--name: rule").
inline constexpr const char* CHECKSUM_RULE =
    "XXXX must be four hexadecimal digits (the checksum) or 64 (the file's SHA-256)";

enum class FlashOption {
    Log,  // --log FILE: the flash log to append to
    // --expect-checksum XXXX: the approved firmware's checksum, or its file's SHA-256
    ExpectChecksum,
    Count,  // --count N: successes after which the flashing ends
};

// An option's name and what its value is called, as usage texts write them.
struct FlashOptionName {
    FlashOption Option;
    const char* Name;   // "--count"
    const char* Value;  // "N"
};
inline constexpr FlashOptionName FLASH_OPTIONS[] = {
    {FlashOption::Log, "--log", "FILE"},
    {FlashOption::ExpectChecksum, "--expect-checksum", "XXXX"},
    {FlashOption::Count, "--count", "N"},
};

// What the options set; each as when it is not given until it is.
struct FlashOptions {
    std::string LogPath;  // empty: the default flash log
    // The pin, a checksum or a SHA-256 (the last --expect-checksum given); neither: no pin.
    std::optional<std::uint16_t> Expected;  // a checksum pin
    unsigned Count = 0;                     // 0: no end by count
    std::string ExpectedSha256 = {};        // a SHA-256 pin, lower-case hex

    bool operator==(const FlashOptions&) const = default;
};

// The option called `name` ("--count"), or nullopt for any other name.
std::optional<FlashOption> FindFlashOption(std::string_view name);
const char* FlashOptionText(FlashOption option);   // its name: "--count"
const char* FlashOptionValue(FlashOption option);  // its value's name: "N"

// Why `value` is refused for `option`, without the name ("N must be a number from 1 to ..."), as
// a CLI11 validator answers; empty when it is taken.
std::string CheckFlashOption(FlashOption option, const std::string& value);
// Takes `value` of `option` into `options`. Empty when taken; else the line that says why
// ("--count: N must be ..."), and `options` is left as it was.
std::string TakeFlashOption(FlashOption option, const std::string& value, FlashOptions& options);

// "12" -> 12: decimal digits only (no sign, no space), from 1 to MAX_FLASH_COUNT; nullopt for
// anything else, whose reason is FlashCountRule().
std::optional<unsigned> ParseFlashCount(std::string_view text);
// Why a --count value is refused: "N must be a number from 1 to 4294967295".
std::string FlashCountRule();

// "ba43", "BA43", "0xBA43" -> 0xBA43: four hexadecimal digits in either case, with or without
// 0x before them; nullopt for anything else, whose reason is CHECKSUM_RULE.
std::optional<std::uint16_t> ParseExpectedChecksum(std::string_view text);
// A file's SHA-256 as a pin: 64 hexadecimal digits in either case (sha256sum's output pasted),
// given back in lower case; nullopt for anything else.
std::optional<std::string> ParseExpectedSha256(std::string_view text);

// "--count: N must be ...": a refused value as both command lines write it.
std::string OptionError(std::string_view option, std::string_view rule);

}  // namespace bravik::flash
