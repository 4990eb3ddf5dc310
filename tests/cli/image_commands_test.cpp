// bravik-cli checksum, check and convert: output, exit statuses, nothing written on failure, and
// no file destroyed by convert.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// The first record puts 01 02 03 04 at address 0000. The second puts 11 22 33 44 at 3FFE, so 11 22
// fill the last two bytes of the 16384-byte (4000 hex) image and 33 44 fall beyond its end. The
// results expected below come from these records, so changing one means working them out again.
const char kWorkedExample[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

TEST(CliChecksum, PrintsFourUpperCaseDigits) {
    TempDir dir;
    const Result r = RunCli({"checksum", dir.Write("a.hex", kWorkedExample)});
    EXPECT_EQ(r.status, EXIT_OK);
    // The sum of all image bytes, cut to 16 bits: 16378 unwritten bytes of FF plus
    // 01+02+03+04+11+22 make 3FBA43 hex, hence BA43. The bytes 33 44 beyond the end are not
    // counted.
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
    // Address 0004 is the first one no record covers, and its FF shows what gaps are filled with.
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

TEST(CliCheck, CleanFilesGiveTheChecksumAndStatusZero) {
    TempDir dir;
    const std::string hex = dir.Write("a.hex", kWorkedExample);
    const Result r = RunCli({"check", hex});
    EXPECT_EQ(r.status, EXIT_OK);
    // The second record runs past the end of the image, and that does not count as a finding.
    EXPECT_EQ(r.out, hex + ": no findings, checksum BA43\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliCheck, ListsFindingsCompilerStyleWithStatusSix) {
    TempDir dir;
    // The bytes 01, 00, 00, 00 and 11 add up to 12 hex, and 100 - 12 = EE is the checksum they
    // need. A wrong one is a finding, not a format error, so the status differs from that of a
    // record cut short.
    const std::string one = dir.Write("one.hex", ":0100000011FF\n:00000001FF\n");
    const Result r1 = RunCli({"check", one});
    EXPECT_EQ(r1.status, EXIT_FINDINGS);
    EXPECT_EQ(r1.out, one + ":1: wrong checksum: the record says FF, its bytes give EE\n" + one +
                          ": 1 finding\n");
    EXPECT_EQ(r1.err, "");

    // A valid address record alone: no data and no end record. Only the first of the two findings
    // has its wording checked.
    const std::string erased = dir.Write("erased.hex", ":020000040000FA\n");
    const Result r2 = RunCli({"check", erased});
    EXPECT_EQ(r2.status, EXIT_FINDINGS);
    EXPECT_EQ(r2.out.rfind(erased + ": no data record stored anything", 0), 0u) << r2.out;
    EXPECT_NE(r2.out.find("\n" + erased + ": 2 findings\n"), std::string::npos) << r2.out;

    EXPECT_EQ(RunCli({"check", dir.File("missing.hex")}).status, EXIT_FILE);
    EXPECT_EQ(RunCli({"check", dir.Write("short.hex", ":0400100001020\n")}).status, EXIT_FORMAT);
}

// convert refuses what it would destroy, follows links, and fits wherever the name fits.
TEST(CliConvert, NeverDestroysAFile) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string hex = dir.Write("a.hex", kWorkedExample);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("a.hex", dir.File("link-to-input.bin"));
    struct Refusal {
        std::string out;
        std::string message;
    };
    // The first three are spellings of the input file: its path, a link and a path with ./ in it.
    // Comparing path texts would catch only the first. The FIFO has no reader, so a blocking open
    // for writing would hang the test.
    for (const Refusal& c : {Refusal{hex, "is the input file itself"},
                             Refusal{dir.File("link-to-input.bin"), "is the input file itself"},
                             Refusal{dir.File("./a.hex"), "is the input file itself"},
                             Refusal{fifo, "Not a regular file"}}) {
        const Result r = RunCli({"convert", hex, c.out});
        EXPECT_EQ(r.status, EXIT_FILE) << c.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(hex), kWorkedExample);
        // Renaming a finished output over the FIFO would leave a regular file here.
        EXPECT_TRUE(fs::is_fifo(fifo));
    }

    // Through a link: the file it names is replaced and the link stays (also a dangling one).
    dir.Write("target.bin", "old");
    fs::create_symlink("target.bin", dir.File("link.bin"));
    fs::create_symlink("new.bin", dir.File("dangling.bin"));
    for (const char* link : {"link.bin", "dangling.bin"}) {
        ASSERT_EQ(RunCli({"convert", hex, dir.File(link)}).status, EXIT_OK) << link;
        // is_symlink looks at the link itself while ReadAll reads through it, so together they
        // show that the link survived and the file it names got the image.
        EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
        EXPECT_EQ(ReadAll(dir.File(link)).size(), 16384u) << link;
    }
    EXPECT_EQ(ReadAll(dir.File("target.bin")).size(), 16384u);
    EXPECT_EQ(ReadAll(dir.File("new.bin")).size(), 16384u);

    // The longest name a folder takes (255 bytes) leaves no room for a suffix on the pending file.
    const std::string longName = dir.File(std::string(254, 'x'));
    const Result r = RunCli({"convert", hex, longName});
    EXPECT_EQ(r.status, EXIT_OK) << r.err;
    EXPECT_EQ(ReadAll(longName).size(), 16384u);

    // No pending file is left anywhere.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".bravik-", 0), 0u) << entry.path();
}

TEST(CliHelpAndVersion, GoToStdoutWithStatusZero) {
    const Result help = RunCli({"--help"});
    EXPECT_EQ(help.status, EXIT_OK);
    EXPECT_NE(help.out.find("checksum"), std::string::npos);
    EXPECT_NE(help.out.find("convert"), std::string::npos);
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, EXIT_OK);
    // The version is fixed here as text, so a new version number has to be entered here too.
    EXPECT_NE(version.out.find("2.0.0"), std::string::npos);
}

}  // namespace
}  // namespace bravik::cli
