// The window programs' command line, read once for bravik and Bravik.exe: the station's options
// (the shared ones as flash/options.h reads them), --help and --version, and the mistakes told
// instead of a window: an unknown option, a stray argument where the toolkit takes none, a
// missing value, a shared option without --station.
#include "ui/window_arguments.h"

#include <gtest/gtest.h>

#include "ui/messages.h"
#include "ui/station_texts.h"

namespace bravik {
namespace {

using Kind = WindowArguments::Kind;
// With QT a single-dash word is left to the toolkit, so "-platform offscreen" still opens the
// window; with WIN32_ONLY the same words are a mistake. A misspelt double-dash option is refused
// under both.
constexpr auto QT = EToolkitArguments::SingleDash;
constexpr auto WIN32_ONLY = EToolkitArguments::None;

// Some rows fix which outcome wins: "--statoin --version" gives Version although the first word is
// unknown, and "--station a.hex -h" gives Help.
TEST(WindowArgumentsTest, Table) {
    const struct {
        std::vector<std::string> args;
        EToolkitArguments toolkit;
        Kind run;
        // The path, then the flash options: log, checksum, count. A count of 0 means none was
        // given, which stays unambiguous because the row with "--count 0" is refused. Rows that do
        // not run the station expect the defaults here, even the -h row that names a.hex.
        StationOptions station;
        // Compared as a whole, so rewording a message means changing its row; empty wherever
        // nothing is refused.
        std::string mistake;
    } cases[] = {
        {{}, QT, Kind::Window, {}, ""},
        {{}, WIN32_ONLY, Kind::Window, {}, ""},
        {{"-platform", "offscreen"}, QT, Kind::Window, {}, ""},
        {{"-platform", "offscreen"}, WIN32_ONLY, Kind::Mistake, {}, "unknown option -platform"},
        {{"firmware.hex"}, WIN32_ONLY, Kind::Mistake, {}, "unexpected argument firmware.hex"},
        {{"--statoin", "a.hex"}, QT, Kind::Mistake, {}, "unknown option --statoin"},
        {{"--statoin=a.hex"}, WIN32_ONLY, Kind::Mistake, {}, "unknown option --statoin"},
        {{"--statoin", "--version"}, QT, Kind::Version, {}, ""},
        {{"--station", "a.hex", "-h"}, WIN32_ONLY, Kind::Help, {}, ""},
        {{"--help"}, QT, Kind::Help, {}, ""},
        {{"--station", "a.hex", "-style", "fusion"}, QT, Kind::Station, {"a.hex", {}}, ""},
        {{"--station=a.hex", "--log", "l.jsonl", "--expect-checksum", "ba43", "--count=50"},
         WIN32_ONLY,
         Kind::Station,
         {"a.hex", {"l.jsonl", 0xBA43, 50}},
         ""},
        {{"--station", "a.hex", "--expect-checksum=0xBA43"},
         QT,
         Kind::Station,
         {"a.hex", {"", 0xBA43, 0}},
         ""},
        {{"--station"}, QT, Kind::Mistake, {}, "--station needs a value"},
        {{"--station", "a.hex", "--count", "4294967295"},
         QT,
         Kind::Station,
         {"a.hex", {"", {}, 4294967295u}},
         ""},
        {{"--station", "a.hex", "--expect-checksum=BA4"},
         QT,
         Kind::Mistake,
         {},
         "--expect-checksum: XXXX must be four hexadecimal digits (the checksum) or 64 (the "
         "file's SHA-256)"},
        {{"--station", "a.hex", "--count", "0"},
         WIN32_ONLY,
         Kind::Mistake,
         {},
         "--count: N must be a number from 1 to 4294967295"},
        {{"--count", "5"}, QT, Kind::Mistake, {}, "--count goes with --station FILE.hex"},
    };
    for (const auto& c : cases) {
        // EXPECT failures do not stop the loop, so the trace tells which row's arguments a failure
        // belongs to.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const WindowArguments read = ReadWindowArguments(c.args, c.toolkit);
        EXPECT_EQ(read.Run, c.run);
        EXPECT_EQ(read.Mistake, c.mistake);
        EXPECT_EQ(read.Station.HexPath, c.station.HexPath);
        // Compares the log, checksum and count in one go; "ba43" and "0xBA43" must both read as
        // 0xBA43.
        EXPECT_EQ(read.Station.Flash, c.station.Flash);
    }
}

// --language for either window, by any tag of a language the catalogue has; a window's own.
TEST(WindowArgumentsTest, Language) {
    const struct {
        std::vector<std::string> args;
        Kind run;
        // The catalogue's spelling of the tag, not the typed one: "zh-CN" comes back as zh_CN and
        // "en_US.UTF-8" as en. Empty when the option is absent or refused.
        std::string language;
        std::string mistake;
    } cases[] = {
        {{}, Kind::Window, "", ""},
        {{"--language", "de"}, Kind::Window, "de", ""},
        {{"--language=zh-CN", "--station", "a.hex"}, Kind::Station, "zh_CN", ""},
        {{"--language", "en_US.UTF-8"}, Kind::Window, "en", ""},
        {{"--language", "fr"}, Kind::Mistake, "", "--language is de, zh_CN or en, not \"fr\""},
        {{"--language"}, Kind::Mistake, "", "--language needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const WindowArguments read = ReadWindowArguments(c.args, WIN32_ONLY);
        EXPECT_EQ(read.Run, c.run);
        EXPECT_EQ(read.Language, c.language);
        EXPECT_EQ(read.Mistake, c.mistake);
    }
}

// The help names every option, and the toolkit's only where there is one.
TEST(WindowArgumentsTest, UsageAndVersion) {
    const std::string qt = WindowUsage("bravik", QT);
    const std::string windows = WindowUsage("Bravik", WIN32_ONLY);
    // The placeholders are part of the searched text, so renaming FILE.hex or LANG in the help
    // fails here too.
    for (const char* option : {"--help", "--version", "--station FILE.hex", "--log FILE",
                               "--expect-checksum XXXX", "--count N", "--language LANG"}) {
        EXPECT_NE(qt.find(option), std::string::npos) << option;
        EXPECT_NE(windows.find(option), std::string::npos) << option;
    }
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // trailing space ensures that the program name ends there.
    EXPECT_EQ(qt.rfind("Usage: bravik ", 0), 0u);
    EXPECT_NE(qt.find("-platform"), std::string::npos);
    EXPECT_EQ(windows.find("-platform"), std::string::npos);
    // Only the name and the space after it are fixed, so a new version number does not break the
    // test.
    EXPECT_EQ(WindowVersion("Bravik").rfind("Bravik ", 0), 0u);
}

}  // namespace
}  // namespace bravik
