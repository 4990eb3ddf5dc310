// --count and --expect-checksum as bravik-cli watch and the window's --station take them: one
// table of values, each taken by both or refused by both with the same line.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "flash/options.h"
#include "support/isolated_flash_log.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "ui/window_arguments.h"

namespace bravik {
namespace {

// Nothing here writes to the user's flash log.
BRAVIK_ISOLATE_FLASH_LOG();

TEST(OptionValues, TheCliAndTheStationTakeTheSameValues) {
    test::TempDir dir;
    // A file that is not there: a value the CLI takes gets as far as the file (exit 2), and
    // nothing is ever waited for.
    const std::string missing = dir.File("missing.hex");
    const std::string count = flash::OptionError("--count", flash::FlashCountRule());
    const std::string checksum = flash::OptionError("--expect-checksum", flash::CHECKSUM_RULE);
    const struct {
        const char* option;
        const char* value;
        std::optional<unsigned> taken;  // the count or checksum read; nullopt: refused
    } cases[] = {
        {"--count", "1", 1u},
        {"--count", "50", 50u},
        {"--count", "007", 7u},
        {"--count", "2000000", 2000000u},
        {"--count", "4294967295", 4294967295u},
        {"--count", "0", std::nullopt},
        {"--count", "4294967296", std::nullopt},
        {"--count", "-1", std::nullopt},
        {"--count", "+5", std::nullopt},
        {"--count", "5x", std::nullopt},
        {"--count", " 5", std::nullopt},
        {"--count", "0x10", std::nullopt},
        {"--count", "1e3", std::nullopt},
        {"--expect-checksum", "BA43", 0xBA43u},
        {"--expect-checksum", "ba43", 0xBA43u},
        {"--expect-checksum", "0xBA43", 0xBA43u},
        {"--expect-checksum", "0X0000", 0x0000u},
        {"--expect-checksum", "BA4", std::nullopt},
        {"--expect-checksum", "BA43X", std::nullopt},
        {"--expect-checksum", "0xBA4", std::nullopt},
        {"--expect-checksum", "0x0xBA", std::nullopt},
        {"--expect-checksum", "+BA4", std::nullopt},
        {"--expect-checksum", "xyz1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " \"" + c.value + "\"");
        const std::string& refusal = std::string(c.option) == "--count" ? count : checksum;

        const auto cli = test::RunCli({"watch", missing, c.option, c.value});
        const WindowArguments station =
            ReadWindowArguments({"--station", missing, c.option, c.value}, EToolkitArguments::None);
        if (c.taken) {
            EXPECT_EQ(cli.status, cli::EXIT_FILE) << cli.err;
            ASSERT_EQ(station.Run, WindowArguments::Kind::Station) << station.Mistake;
            if (std::string(c.option) == "--count")
                EXPECT_EQ(station.Station.Flash.Count, *c.taken);
            else
                EXPECT_EQ(station.Station.Flash.Expected, *c.taken);
        } else {
            EXPECT_EQ(cli.status, cli::EXIT_USAGE);
            EXPECT_EQ(cli.err.substr(0, cli.err.find('\n')), refusal);
            EXPECT_EQ(station.Run, WindowArguments::Kind::Mistake);
            EXPECT_EQ(station.Mistake, refusal);
        }
    }
}

// A pin may be the file's whole SHA-256, pasted from sha256sum in either case: taken in lower case
// by both, and anything near it (a digit short or over, not hex, a 0x before it) refused by both.
TEST(OptionValues, BothTakeAFileSha256AsAPin) {
    test::TempDir dir;
    const std::string missing = dir.File("missing.hex");
    const std::string refusal = flash::OptionError("--expect-checksum", flash::CHECKSUM_RULE);
    const std::string digest = "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1";
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string value;
        bool taken;
    } cases[] = {
        {digest, true},
        {upper, true},
        {digest.substr(1), false},
        {digest + "0", false},
        {digest.substr(1) + "g", false},
        {"0x" + digest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto cli = test::RunCli({"watch", missing, "--expect-checksum", c.value});
        const WindowArguments station = ReadWindowArguments(
            {"--station", missing, "--expect-checksum", c.value}, EToolkitArguments::None);
        if (c.taken) {
            EXPECT_EQ(cli.status, cli::EXIT_FILE) << cli.err;
            ASSERT_EQ(station.Run, WindowArguments::Kind::Station) << station.Mistake;
            EXPECT_EQ(station.Station.Flash.ExpectedSha256, digest);
            EXPECT_FALSE(station.Station.Flash.Expected);
        } else {
            EXPECT_EQ(cli.status, cli::EXIT_USAGE);
            EXPECT_EQ(cli.err.substr(0, cli.err.find('\n')), refusal);
            EXPECT_EQ(station.Mistake, refusal);
        }
    }
}

}  // namespace
}  // namespace bravik
