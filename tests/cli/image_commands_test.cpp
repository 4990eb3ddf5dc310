// bravik-cli checksum and convert: output, exit statuses, and nothing written on failure.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::ReadAll;
using test::TempDir;

using Result = test::CliResult;
using test::RunCli;

const char kWorkedExample[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

TEST(CliChecksum, PrintsFourUpperCaseDigits) {
    TempDir dir;
    const Result r = RunCli({"checksum", dir.Write("a.hex", kWorkedExample)});
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.out, "BA43\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliConvert, WritesTheRawImage) {
    TempDir dir;
    const std::string out = dir.File("out.bin");
    const Result r = RunCli({"convert", dir.Write("a.hex", kWorkedExample), out});
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.out, "");
    const std::string image = ReadAll(out);
    ASSERT_EQ(image.size(), 16384u);
    EXPECT_EQ(image.substr(0, 5), std::string("\x01\x02\x03\x04\xFF"));
}

// Every failure: a message on stderr, nothing on stdout, its own exit status, and an existing
// output file left exactly as it was.
TEST(CliFailures, ReportOnStderrOnlyAndWriteNothing) {
    TempDir dir;
    const std::string good = dir.Write("good.hex", kWorkedExample);
    const std::string bad = dir.Write("bad.hex", ":0100000011EE\n:0400100001020\n");
    const std::string missing = dir.File("missing.hex");
    const std::string existing = dir.Write("existing.bin", "old contents");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    };
    const std::vector<Case> cases = {
        {{"checksum", missing}, EXIT_FILE, "bravik-cli: cannot open " + missing + ": No such file"},
        {{"checksum", dir.path().string()}, EXIT_FILE, "bravik-cli: cannot open "},
        {{"checksum", bad}, EXIT_FORMAT, bad + ":2: data byte 3 is missing"},
        {{"convert", bad, existing}, EXIT_FORMAT, bad + ":2: data byte 3 is missing"},
        {{"convert", missing, existing}, EXIT_FILE, "bravik-cli: cannot open " + missing},
        {{"convert", good, dir.File("no/folder/out.bin")}, EXIT_FILE, "bravik-cli: cannot create "},
        {{"checksum"}, EXIT_USAGE, ""},
        {{"frobnicate"}, EXIT_USAGE, ""},
    };
    for (const Case& c : cases) {
        const Result r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.out, "") << r.err;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        EXPECT_NE(r.err, "");
        EXPECT_EQ(ReadAll(existing), "old contents");
    }
}

TEST(CliHelpAndVersion, GoToStdoutWithStatusZero) {
    const Result help = RunCli({"--help"});
    EXPECT_EQ(help.status, EXIT_OK);
    EXPECT_NE(help.out.find("checksum"), std::string::npos);
    EXPECT_NE(help.out.find("convert"), std::string::npos);
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, EXIT_OK);
    EXPECT_NE(version.out.find("2.0.0"), std::string::npos);
}

}  // namespace
}  // namespace bravik::cli
