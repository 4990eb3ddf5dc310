// The values of --count and --expect-checksum, read once for bravik-cli and the windows' command
// line alike: the same limits, the same texts for a value that is refused.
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
inline constexpr const char* CHECKSUM_RULE = "XXXX must be four hexadecimal digits";

// "12" -> 12: decimal digits only (no sign, no space), from 1 to MAX_FLASH_COUNT; nullopt for
// anything else, whose reason is FlashCountRule().
std::optional<unsigned> ParseFlashCount(std::string_view text);
// Why a --count value is refused: "N must be a number from 1 to 4294967295".
std::string FlashCountRule();

// "ba43", "BA43", "0xBA43" -> 0xBA43: four hexadecimal digits in either case, with or without
// 0x before them; nullopt for anything else, whose reason is CHECKSUM_RULE.
std::optional<std::uint16_t> ParseExpectedChecksum(std::string_view text);

// As a CLI11 validator answers: empty when `text` is taken, else the rule it breaks.
std::string CheckFlashCount(const std::string& text);
std::string CheckExpectedChecksum(const std::string& text);

// "--count: N must be ...": a refused value as both command lines write it.
std::string OptionError(std::string_view option, std::string_view rule);

}  // namespace bravik::flash
