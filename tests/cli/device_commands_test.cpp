// bravik-cli list and download against the simulated device tree: output, messages, exit statuses.
#include "cli/device_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/commands.h"
#include "cli/flash_messages.h"
#include "cli/progress_view.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"
#include "download/protocol.h"
#include "flash/texts.h"
#include "i18n/translate.h"
#include "image/hex_reader.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/run_cli.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::kHex;
using test::Lines;

using namespace std::chrono_literals;
using test::TempDir;

using Result = test::CliResult;
using test::RunCli;

using Machine = test::CSimulatedMachine;

// Runs the commands against a simulated device tree and compares the exit status, both output
// streams, the log records and the image the target received. A test first builds its tree, then
// writes a HEX file, runs one command line and at the end asks the tree for a transfer. The
// program finds its devices through environment variables and words its lines in a language set
// for the process, so a test that sets either by hand must put it back for the tests after it.
// Runs that need a terminal on stderr go through a pseudo-terminal, and the formatting helpers are
// called directly.
BRAVIK_ISOLATE_FLASH_LOG();
// The file goes into the machine's own folder under a fixed name, so a second call rewrites the
// same content. Tests rely on that to read the expected image back, and they take the path's
// parent as a place for logs.
std::string Hex(const Machine& machine) { return machine.WriteFile("firmware.hex", kHex); }

// The nodes these switches add are fixed, and the tests count on them: the unopenable target is
// hidraw3, the working one hidraw7 and the second one hidraw12. With all three on, hidraw0 to
// hidraw2 are other devices, which makes six interfaces.
sim::TreeOptions Options(bool working, bool unopenable, bool second = false) {
    sim::TreeOptions options;
    options.WorkingTarget = working;
    options.UnopenableTarget = unopenable;
    options.SecondTarget = second;
    return options;
}

// The column positions are taken from the header and then probed in each row, so the test holds
// for other column widths but fails as soon as a row is out of line with its header.
TEST(CliList, ATableOfEveryInterfaceInSearchOrderWithTargetsMarked) {
    Machine machine(Options(true, true, true));
    const Result r = RunCli({"list"});
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    const unsigned numbers[] = {0, 1, 2, 3, 7, 12};
    // Six nodes and the header make seven lines. This must stop the test on failure, because the
    // rows are indexed below without a further check.
    ASSERT_EQ(lines.size(), std::size(numbers) + 1) << r.out;
    // The columns start where the header's do, whatever the nodes' lengths (hidraw0, hidraw12).
    const std::string& header = lines[0];
    EXPECT_EQ(header.rfind("NODE ", 0), 0u) << header;
    // A missing title would give npos, the largest value. The ordered comparisons below catch that
    // for the first three titles before the positions are used as indexes.
    const std::size_t id = header.find("ID "), port = header.find("PORT "),
                      serial = header.find("SERIAL "), name = header.find("NAME");
    ASSERT_LT(id, port) << header;
    ASSERT_LT(port, serial) << header;
    ASSERT_LT(serial, name) << header;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.rfind(machine.Node(numbers[i - 1]) + " ", 0), 0u) << line;
        // A space just before the column and a character in it together prove that the value
        // starts exactly under its title.
        EXPECT_EQ(line[id - 1], ' ') << line;
        EXPECT_NE(line[id], ' ') << line;
        EXPECT_EQ(line.compare(port, 17, "usb-0000:00:14.0-"), 0) << line;
        EXPECT_NE(line[name], ' ') << line;
    }
    EXPECT_EQ(lines[1].substr(id, 9), "1A2C:2124") << lines[1];
    // The three characters before NAME are the last digit of the length and the gap of two spaces.
    // A left-aligned number shorter than its column would leave a space where the digit is
    // expected.
    EXPECT_EQ(lines[1].substr(name - 3, 3), "2  ") << "lengths right-aligned: " << lines[1];
    // This is hidraw1, which has no output reports: the table shows 0 where the JSON list has
    // null.
    EXPECT_EQ(lines[2].substr(name - 3, 3), "0  ") << lines[2];
    EXPECT_EQ(lines[3].find("[target]"), std::string::npos) << "same vendor, other product";
    EXPECT_EQ(lines[4].substr(id, 9), "0E8F:310D") << lines[4];
    // A target that cannot be opened keeps its mark and adds the system's reason, so the operator
    // sees that the device is there.
    EXPECT_NE(lines[4].find("[target]  (cannot open: Is a directory)"), std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find(" usb-0000:00:14.0-5.1/input0 "), std::string::npos) << lines[5];
    // The first working target has a serial number, the second none: a dash stands for it.
    EXPECT_EQ(lines[5].substr(serial, 9), "SIM-0001 ") << lines[5];
    EXPECT_EQ(lines[6].substr(serial, 2), "- ") << lines[6];
    for (std::size_t i : {5, 6}) {
        EXPECT_NE(lines[i].find("[target]"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("cannot open"), std::string::npos) << lines[i];
    }
}

// The quoted word must come back from a shell as the same name. A quote inside it closes the
// quoting, adds an escaped quote and opens it again, so it's.hex becomes 'it'\''s.hex'. An empty
// name needs '' because the argument would otherwise vanish from the command.
TEST(CliRetryCommand, QuotesANameOnlyWhenAShellWouldReadItDifferently) {
    const struct {
        std::string Name;
        std::string Word;
    } cases[] = {
        {"/dev/hidraw7", "/dev/hidraw7"},         {"fw-2.0_rc1+x.hex", "fw-2.0_rc1+x.hex"},
        {"my firmware.hex", "'my firmware.hex'"}, {"it's.hex", "'it'\\''s.hex'"},
        {"$HOME/*.hex", "'$HOME/*.hex'"},         {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellWord(c.Name), c.Word) << c.Name;
    EXPECT_EQ(RetryCommand("my firmware.hex", "/dev/hidraw7"),
              "bravik-cli download 'my firmware.hex' --path /dev/hidraw7");
}

TEST(CliList, NoInterfacesIsNotAnError) {
    // An existing but empty folder stands for a system without HID devices. The variable is
    // removed right after the run, before the checks, so that a failing check cannot leave it set.
    TempDir empty;
    ::setenv("BRAVIK_SYSFS", empty.path().c_str(), 1);
    const Result r = RunCli({"list"});
    ::unsetenv("BRAVIK_SYSFS");
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.out, "");
    // The note goes to stderr, so a script that reads stdout gets no rows instead of a sentence.
    EXPECT_NE(r.err.find("no HID interfaces"), std::string::npos) << r.err;
}

TEST(CliList, JsonHasEveryInterfaceWithItsFields) {
    Machine machine(Options(true, true, true));
    const Result r = RunCli({"list", "--json"});
    EXPECT_EQ(r.status, EXIT_OK);
    // The parse throws on text before or after the array, which also shows that nothing else is
    // printed to stdout.
    const auto list = nlohmann::json::parse(r.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 6u) << r.out;
    const auto& mouse = list[1];
    EXPECT_EQ(mouse["path"], machine.Node(1));
    EXPECT_EQ(mouse["output_report_length"], nullptr) << "no output reports";
    EXPECT_EQ(mouse["target"], false);
    const auto& target = list[4];
    // The whole object is compared, so an additional or renamed field fails as well as a wrong
    // value. Here vendor and product are in lower case, while the table prints them in upper case.
    EXPECT_EQ(target, nlohmann::json::parse(R"({"path": ")" + machine.Node(7) + R"(",
        "vendor": "0e8f", "product": "310d", "output_report_length": 65,
        "name": ")" + machine.Tree().Entries()[4].Name +
                                            R"(",
        "port": "usb-0000:00:14.0-5.1/input0", "serial": "SIM-0001", "target": true})"));
    EXPECT_EQ(list[3]["target"], true) << "a target that cannot be opened is listed too";
    // The key is absent, where the table shows a dash.
    EXPECT_FALSE(list[5].contains("serial")) << "a device without a serial number: left out";
    EXPECT_EQ(list[5]["target"], true);
}

// The two halves share a machine but not a log: a refusal must leave a record although nothing was
// sent, and a log that cannot be written must not change the result of a flash.
TEST(CliLog, RefusalsAreRecordedAndAnUnwritableLogIsOnlyAWarning) {
    Machine machine(Options(true, false));
    TempDir dir;
    const std::string log = dir.File("log.jsonl");
    // The address record comes first, so the reading ends before any data is stored. C000 below is
    // therefore the checksum of an image with no byte from the file.
    const std::string findings =
        dir.Write("ela.hex", ":020000040000FA\n:0100000011EE\n:00000001FF\n");
    EXPECT_EQ(RunCli({"download", findings, "--log", log}).status, EXIT_FINDINGS);
    const auto refused = nlohmann::json::parse(test::ReadAll(log));
    EXPECT_EQ(refused["result"], "refused");
    // The file is refused before a device is chosen, so the record has no device to name.
    EXPECT_EQ(refused["device"], "");
    EXPECT_EQ(refused["checksum"], "C000");

    // A folder where the log should be: the flash still succeeds.
    const Result r = RunCli({"download", Hex(machine), "--log", dir.path().string()});
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.out, test::Success(machine.Node(7)));
    EXPECT_EQ(
        r.err.rfind("bravik-cli: warning: cannot write the flash log " + dir.path().string(), 0),
        0u)
        << r.err;
    // The record itself is printed after the warning, so its content can still be recovered from
    // stderr.
    EXPECT_NE(r.err.find("bravik-cli: unlogged record: {"), std::string::npos) << r.err;
}

// Every record of a run that sent a file despite its findings says so; no other record does.
TEST(CliLog, ARecordOfAForcedFlashSaysSo) {
    Machine machine(Options(true, false));
    TempDir dir;
    const std::string log = dir.File("log.jsonl");
    // The data record ends in FF, while its bytes add up to 0E and so call for F2. That is a
    // finding which still leaves data to send, as the forced run needs.
    const std::string findings = dir.Write("bad.hex", ":0400000001020304FF\n:00000001FF\n");
    EXPECT_EQ(RunCli({"download", findings, "--log", log}).status, EXIT_FINDINGS);
    EXPECT_EQ(RunCli({"download", findings, "--force", "--log", log}).status, EXIT_OK);
    // The option alone must not mark the record: this file has no findings, so there was nothing
    // to override.
    EXPECT_EQ(RunCli({"download", Hex(machine), "--force", "--log", log}).status, EXIT_OK);
    const auto lines = Lines(test::ReadAll(log));
    ASSERT_EQ(lines.size(), 3u);
    const bool forced[] = {false, true, false};  // refused; sent anyway; clean, nothing to force
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto record = nlohmann::json::parse(lines[i]);
        // The default makes a missing key read as false. The check of the key itself then demands
        // that it is left out rather than written as false.
        EXPECT_EQ(record.value("forced", false), forced[i]) << lines[i];
        EXPECT_EQ(record.contains("forced"), forced[i]) << lines[i];
    }
}

TEST(EscapeControls, EscapesEveryControlAndKeepsText) {
    // Valid UTF-8 passes unchanged, and so does a backslash, which keeps Windows device paths
    // readable. Escaped are the ASCII controls with DEL, the control U+009B in its two-byte form
    // C2 9B, and bytes that form no complete character, such as E2 82 before a space. The input
    // with a NUL is given its length, 10, because a plain literal would end at that NUL.
    const struct {
        std::string in, out;
    } cases[] = {
        {"Keyboard 2.0 (USB)", "Keyboard 2.0 (USB)"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {std::string("a\0b\tc\nd\re\x7f", 10), "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
        {"\\\\?\\hid#vid_0e8f", "\\\\?\\hid#vid_0e8f"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"csi \xc2\x9b"
         "2J raw \x9b end \xc3",
         "csi \\xc2\\x9b2J raw \\x9b end \\xc3"},
        {"cut \xe2\x82 x", "cut \\xe2\\x82 x"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.out;
}

// The tree is built by hand so that control sequences can sit in each text a device or folder
// supplies: the name, the serial number and the path of the node.
TEST(CliList, NamesNodesAndSerialsAreShownEscaped) {
    TempDir dir;
    const auto device = dir.path() / "sys" / "class" / "hidraw" / "hidraw0" / "device";
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(dir.path() / "dev\x1b[31m");
    dir.Write("sys/class/hidraw/hidraw0/device/uevent",
              "HID_ID=0003:00000E8F:0000310D\nHID_NAME=Evil\x1b]0;owned\x07\x1b[2J\n"
              "HID_UNIQ=SN\x1b[0m\n");
    // From this descriptor comes the 65 in the expected row.
    dir.Write("sys/class/hidraw/hidraw0/device/report_descriptor",
              std::string("\x75\x08\x95\x40\x91\x02", 6));
    // An ordinary empty file is enough for a node that can be opened, so the expected row ends at
    // the target mark with no reason after it.
    dir.Write("dev\x1b[31m/hidraw0", "");
    ::setenv("BRAVIK_SYSFS", (dir.path() / "sys").c_str(), 1);
    ::setenv("BRAVIK_DEV", (dir.path() / "dev\x1b[31m").c_str(), 1);
    const Result r = RunCli({"list"});
    ::unsetenv("BRAVIK_SYSFS");
    ::unsetenv("BRAVIK_DEV");
    EXPECT_EQ(r.status, EXIT_OK);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    // The row is matched up to its newline, so nothing may follow the mark. The dash is the port,
    // which this tree does not give.
    EXPECT_NE(r.out.find("/dev\\x1b[31m/hidraw0  0E8F:310D  -     SN\\x1b[0m   65  "
                         "Evil\\x1b]0;owned\\x07\\x1b[2J  [target]\n"),
              std::string::npos)
        << r.out;
}

TEST(CliDownload, NamesAndReasonsAreShownEscaped) {
    Machine machine(Options(true, false));
    TempDir dir;
    // A name that would recolour the terminal and split its line.
    const std::string evil = "f\x1b[31m\n";
    const std::string shown = "f\\x1b[31m\\x0a";
    // The data record ends in EF where EE is right, so the file has a finding and its name is
    // printed with it.
    const std::string hex = dir.Write(evil + ".hex", ":0100000011EF\n:00000001FF\n");
    const std::string missing = dir.File(evil + "missing.hex");
    // No such node exists, and its name is as hostile as the file's. The forced run gets past the
    // finding and fails here, which brings the device path into the output too.
    const std::string node = dir.File("hid\x1b[2Jraw\n7");
    const struct {
        std::vector<std::string> args;
        std::size_t lines;  // on stdout and stderr together
    } cases[] = {
        {{"check", hex}, 2},                                // a finding, the count
        {{"download", hex}, 2},                             // a finding, the refusal
        {{"checksum", missing}, 1},                         // cannot open
        {{"download", "--force", hex, "--path", node}, 3},  // a finding, the headline, why
    };
    for (const auto& c : cases) {
        const Result r = RunCli(c.args);
        const std::string all = r.out + r.err;
        EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
        // The count is what catches a raw newline, since each one in a printed name would add a
        // line.
        EXPECT_EQ(Lines(all).size(), c.lines) << all;
        EXPECT_NE(all.find(shown), std::string::npos) << all;
    }
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s));
}

// The upper limit is 7 * 24 * 3600 = 604800 seconds, and both ends of the range are accepted.
TEST(CliDownload, WaitTakesZeroToAWeek) {
    Machine machine(Options(true, false));
    // nan needs its own case because it compares false with both limits, so a plain test for too
    // small or too large would let it through. The hex form 0x10 is refused although its value,
    // 16, is in range.
    for (const char* wrong : {"1e10", "1e300", "nan", "inf", "abc", "-1", "", "0x10"}) {
        const Result r = RunCli({"download", Hex(machine), "--wait", wrong});
        EXPECT_EQ(r.status, EXIT_USAGE) << wrong;
        EXPECT_EQ(Lines(r.err).at(0), "--wait: SECONDS must be a number from 0 to 604800") << wrong;
    }
    // A target present: the waiting ends at once whatever the limit.
    for (const char* right : {"0", "604800", "2.5"}) {
        const Result r = RunCli({"download", Hex(machine), "--wait", right});
        EXPECT_EQ(r.status, EXIT_OK) << right << '\n' << r.err;
        // Taking the transfer off here makes the next round wait for its own instead of finding
        // this one.
        EXPECT_TRUE(machine.Tree().WaitForTransfer(10s)) << right;
    }
}

TEST(CliDownload, FilesWithFindingsAreRefusedUnlessForced) {
    Machine machine(Options(true, false));
    TempDir dir;
    // Everything after the extended address record is never read: the device would get only
    // the first byte.
    const std::string hex =
        dir.Write("ela.hex", ":0100000011EE\n:020000040000FA\n:0100010022DC\n:00000001FF\n");
    const std::string findings =
        hex +
        ":2: the reading ends at this extended linear address record (type 04): 1 data "
        "record after it was not read\n";

    const Result refused = RunCli({"download", hex});
    EXPECT_EQ(refused.status, EXIT_FINDINGS);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, findings + "bravik-cli: " + hex +
                               " has findings; nothing was sent (--force sends it anyway)\n");
    // The wait comes before the forced run, so a report sent by the refused one cannot be taken
    // for part of the later transfer.
    EXPECT_FALSE(machine.Tree().WaitForTransfer(500ms)) << "nothing reached the device";

    const Result forced = RunCli({"download", "--force", hex});
    EXPECT_EQ(forced.status, EXIT_OK) << forced.err;
    EXPECT_EQ(forced.out, test::Success(machine.Node(7)));
    EXPECT_EQ(forced.err, findings) << "the findings are still shown";
    const auto transfer = machine.Tree().WaitForTransfer(10s);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(ImageChecksum(transfer->second.Image), 0xBF12) << "what was read was sent";
}

// The same records as a file that can be forced, but with the address record first, so no byte is
// stored. The force option overrides findings, not the lack of data.
TEST(CliDownload, AFileThatStoredNoDataIsNeverSentEvenForced) {
    Machine machine(Options(true, false));
    TempDir dir;
    const std::string hex = dir.Write("ela.hex", ":020000040000FA\n:0100000011EE\n:00000001FF\n");
    const Result forced = RunCli({"download", "--force", hex});
    EXPECT_EQ(forced.status, EXIT_FINDINGS);
    EXPECT_NE(forced.err.find(std::string("bravik-cli: ") + MSG_NO_FILE_DATA + "\n"),
              std::string::npos)
        << forced.err;
    EXPECT_FALSE(machine.Tree().WaitForTransfer(500ms)) << "an erased image is no update";
}

// The target that cannot be opened comes before the working ones in search order, so a correct run
// passes over hidraw3 and takes hidraw7, not hidraw12.
TEST(CliDownload, FlashesTheSimulatedDevice) {
    Machine machine(Options(true, true, true));
    const Result r = RunCli({"download", Hex(machine)});
    EXPECT_EQ(r.status, EXIT_OK) << r.err;
    EXPECT_EQ(r.out, test::Success(machine.Node(7)));
    EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";

    const auto transfer = machine.Tree().WaitForTransfer(10s);
    ASSERT_TRUE(transfer);
    // The index counts the working targets, so 0 is the first of them.
    EXPECT_EQ(transfer->first, 0u);
    EXPECT_TRUE(transfer->second.LayoutValid()) << sim::FormatSummary(transfer->second);
    // The expected image is read by the program's own reader, so this compares what arrived with
    // what was loaded. Whether the reader itself is right is not tested here.
    EXPECT_EQ(transfer->second.Image, ReadHexFile(Hex(machine)));
}

TEST(CliDownload, NoDeviceSaysWhy) {
    struct Case {
        const char* what;
        bool unopenable;
        const char* reason;
    };
    // Both cases give the same status and headline. The second line must tell a missing device
    // from one that is present but cannot be opened, because the operator's next step differs.
    for (const Case c :
         {Case{"no target at all", false, "bravik-cli: No 0E8F:310D device is connected."},
          Case{"a target that cannot be opened", true,
               "hidraw3: cannot be opened: Is a directory."}}) {
        Machine machine(Options(false, c.unopenable));
        const Result r = RunCli({"download", Hex(machine)});
        EXPECT_EQ(r.status, EXIT_NO_DEVICE) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << c.what << '\n' << r.err;
        EXPECT_EQ(lines[0], "Can't open device!");
        EXPECT_NE(lines[1].find(c.reason), std::string::npos) << lines[1];
    }
}

// --language: the operator reads the lines in German; the flash log keeps the English reason, and
// the next run without it speaks English again.
TEST(CliDownload, OperatorLinesInTheChosenLanguageRecordsInEnglish) {
    sim::TreeOptions options;
    // The device goes away in the middle of the transfer, so the failure text carries values of
    // its own, the system error and the last report.
    options.Target.HangUpAt = 100;
    Machine machine(options);
    const std::string hex = Hex(machine);
    const std::string log = std::filesystem::path(hex).parent_path() / "flash-log.jsonl";
    const Result r = RunCli({"--language", "de", "download", hex, "--log", log});
    EXPECT_EQ(r.status, EXIT_TRANSFER);
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "Downloadfehler!");
    // A search that may match at position 0 alone is a test for a prefix. The rest of the line
    // depends on the node and the system's error text.
    EXPECT_EQ(lines[1].rfind("bravik-cli: Ein Bericht wurde nicht angenommen (write ", 0), 0u)
        << lines[1];
    EXPECT_NE(lines[1].find("die Übertragung endete nach Datenbericht"), std::string::npos);
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["reason"].get<std::string>().rfind("A report was not accepted (write ", 0),
              0u)
        << records[0];

    // A tree without targets gives a known first line quickly, and that line shows whether German
    // was left behind by the run before.
    Machine english(Options(false, false));
    EXPECT_EQ(Lines(RunCli({"download", Hex(english)}).err).at(0), "Can't open device!");
}

// Each kind of operator line in the chosen language, a finding with its values kept; the record
// of a refusal keeps its English reason.
TEST(CliDownload, EveryKindOfOperatorLineInTheChosenLanguage) {
    Machine machine(Options(true, true));
    const std::string hex = Hex(machine);
    const std::filesystem::path folder = std::filesystem::path(hex).parent_path();
    const std::string ela = machine.WriteFile(
        "ela.hex", ":0100000011EE\n:020000040000FA\n:0100010022DC\n:00000001FF\n");
    const std::string shortRecord = machine.WriteFile("short.hex", ":0200000001\n:00000001FF\n");
    // One run below is given this log, the refused download, so the single record found at the end
    // must be its own.
    const std::string log = folder / "flash-log.jsonl";
    // The signature line of a file checked with no key here, as the German catalogue words it.
    i18n::SetCurrentLanguage("de");
    // The expected line is built from the catalogue instead of being written out, so this case
    // follows the catalogue's wording. It needs German to be current while it is built.
    const std::string notChecked =
        FillText(i18n::Tr("signature: %1"), {i18n::Tr(SIGNATURE_NOT_CHECKED)});
    // Back to English before the runs, so that the translations below can come from their own
    // option and not from this setting.
    i18n::SetCurrentLanguage("en");
    const struct {
        std::vector<std::string> Args;  // after --language
        bool Err;                       // the line is on stderr, else on stdout
        std::string Line;               // a whole line the run prints
    } cases[] = {
        {{"de", "list"}, false, "  [Ziel]  (kann nicht geöffnet werden: Is a directory)"},
        {{"de", "check", ela},
         false,
         ela + ":2: das Lesen endet bei diesem Datensatz mit erweiterter linearer Adresse (Typ "
               "04): 1 Datensatz danach wurde nicht gelesen"},
        {{"de", "check", ela}, false, ela + ": 1 Befund"},
        {{"zh_CN", "check", hex}, false, hex + "：无问题，校验和 BA43"},
        {{"de", "verify", hex}, false, notChecked},
        {{"de", "convert", hex, hex},
         true,
         "bravik-cli: " + hex + " ist die Eingabedatei selbst; es wurde nichts geschrieben"},
        {{"zh_CN", "checksum", folder / "absent.hex"},
         true,
         "bravik-cli: 无法打开 " + (folder / "absent.hex").string() +
             "：No such file or directory"},
        // Bravik's own reasons are in the language; the system's above stay as it words them.
        {{"de", "checksum", "/dev/zero"},
         true,
         "bravik-cli: /dev/zero kann nicht geöffnet werden: Ist ein Gerät, keine Datei"},
        {{"zh_CN", "checksum", shortRecord},
         true,
         shortRecord + ":1：缺少数据字节 1：记录过早结束"},
        {{"de", "download", ela, "--log", log},
         true,
         "bravik-cli: " + ela +
             " hat Befunde; es wurde nichts gesendet (--force sendet sie trotzdem)"},
        {{"de", "download", hex, "--path", folder / "absent", "--wait", "0.1"},
         true,
         "bravik-cli: warte bis zu 0.1 s auf " + (folder / "absent").string() + "..."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--language"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const Result r = RunCli(args);
        const std::string& printed = c.Err ? r.err : r.out;
        // The newline after the text makes the match end where the printed line ends. The list
        // case gives just the tail of its row, whose start depends on the machine.
        EXPECT_NE(("\n" + printed).find(c.Line + "\n"), std::string::npos)
            << c.Args[1] << " in " << c.Args[0] << ":\n"
            << printed;
    }
    // The refusal's reason: shown in German, recorded in English.
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["reason"], ela + " has findings; nothing was sent");

    // The lines for a signal, which a running flash prints (shown here without one).
    const std::vector<JobView> one = {{1, {}, "/dev/hidraw7", bravik::PROGRESS_DONE / 2}};
    // These lines are formatted directly, without a run and its option, so the language is set by
    // hand. The job is half written, and from that both lines take their estimate of about 2 s.
    i18n::SetCurrentLanguage("zh_CN");
    EXPECT_EQ(FinishingLine(one, "bravik-cli: "),
              "bravik-cli: 写入 /dev/hidraw7 约 2 秒后完成；再按 Ctrl-C "
              "将中止写入，设备会留下不完整的固件");
    i18n::SetCurrentLanguage("de");
    EXPECT_EQ(
        StopHeldLine(one, ""),
        "das Schreiben auf /dev/hidraw7 endet in etwa 2 s; danach hält das Programm an (Strg+Z)");
    // The setting outlives the test, and the tests after it expect English lines.
    i18n::SetCurrentLanguage("en");
}

TEST(CliDownload, UnpluggedDeviceIsADownloadError) {
    sim::TreeOptions options;
    options.Target.HangUpAt = 100;
    Machine machine(options);
    const Result r = RunCli({"download", Hex(machine)});
    // A device was found and opened, so this is a transfer failure and not the status for no
    // device.
    EXPECT_EQ(r.status, EXIT_TRANSFER);
    EXPECT_EQ(r.out, "");
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "Download error!");
    EXPECT_EQ(lines[1].rfind("bravik-cli: A report was not accepted (write " + machine.Node(7) +
                                 ": Input/output error; the transfer stopped after data report ",
                             0),
              0u)
        << lines[1];
}

TEST(CliDownload, ShortOutputReportsAreRefused) {
    sim::TreeOptions options;
    // One byte below the least length that is accepted, 9, so the limit itself is tested.
    options.Target.ReportLength = 8;
    Machine machine(options);
    const Result r = RunCli({"download", Hex(machine)});
    EXPECT_EQ(r.status, EXIT_TRANSFER);
    EXPECT_EQ(r.err,
              "Download error!\nbravik-cli: The device's output reports are 8 bytes, fewer than "
              "the 9 a report needs; nothing was sent.\n");
    // The length is checked before the first report, so the firmware on the device is still
    // complete.
    EXPECT_FALSE(machine.Tree().WaitForTransfer(500ms)) << "nothing reached the device";
}

// A working target is present throughout, so each status comes from the file or the arguments. A
// missing file, a malformed one and a missing argument have three different statuses.
TEST(CliDownload, LoadFailuresComeFirst) {
    Machine machine(Options(true, false));
    TempDir dir;
    EXPECT_EQ(RunCli({"download", dir.File("missing.hex")}).status, EXIT_FILE);
    // The record announces four data bytes and holds one, which is an error of format and not a
    // finding that could be forced.
    EXPECT_EQ(RunCli({"download", dir.Write("short.hex", ":0400000001\n")}).status, EXIT_FORMAT);
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s)) << "nothing sent";
    EXPECT_EQ(RunCli({"download"}).status, EXIT_USAGE);
}

// Runs bravik-cli with stderr on a raw pseudo-terminal; what was drawn there is read back after.
struct TerminalRun {
    // Stays -1 until the program has returned.
    int status = -1;
    std::string out;
    // Filled by the reading thread, so it may be used after that thread has been joined and not
    // before.
    std::string drawn;
};
// The program runs inside the test process with descriptor 2 pointed at the terminal for the
// length of the call. Output to stdout is collected in a string, so the two streams can be checked
// apart.
TerminalRun RunOnTerminal(std::vector<const char*> argv) {
    TerminalRun run;
    // Without O_NOCTTY the terminal could become the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    // Access must be granted and the pair unlocked before the terminal side can be opened.
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(terminal, 0);
    // Raw mode switches off output processing, which would turn each newline into a carriage
    // return and a newline. The tests compare the drawn bytes exactly.
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    // The loop ends at a read that returns 0 or fails, which happens when no descriptor of the
    // terminal side is left open.
    std::thread reader([&] {  // keeps the terminal's buffer from filling up
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            run.drawn.append(buffer, got);
    });

    // Text still buffered from before belongs to the real stderr and must leave before the
    // descriptor is exchanged.
    std::cerr.flush();
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    argv.insert(argv.begin(), "bravik-cli");
    std::ostringstream out;
    run.status = cli::Run(static_cast<int>(argv.size()), argv.data(), out, std::cerr);
    // Whatever is still buffered has to reach the terminal before descriptor 2 points back to the
    // old stderr.
    std::cerr.flush();
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(terminal);  // the reader sees the end (EIO) once everything is read
    // Both descriptors of the terminal, the copy on stderr and the one opened above, must be gone
    // by now, or this would wait without end. After it the drawn text is complete.
    reader.join();
    ::close(master);
    run.out = out.str();
    return run;
}

TEST(CliProgressBar, DrawnOnlyWhenStderrIsATerminal) {
    Machine machine(Options(true, false));
    const std::string hex = Hex(machine);
    const auto [status, out, drawn] = RunOnTerminal({"download", hex.c_str()});
    EXPECT_EQ(status, EXIT_OK);
    EXPECT_EQ(out, test::Success(machine.Node(7)));
    // The drawing opens with a carriage return and the bar, with no other text before it.
    EXPECT_EQ(drawn.rfind("\r[", 0), 0u) << drawn;
    const std::string full = "\r" + FormatProgressBar(10000) + "\n";
    ASSERT_GE(drawn.size(), full.size());
    EXPECT_EQ(drawn.substr(drawn.size() - full.size()), full) << "ends full, on its own line";
    // The bar moved through the transfer: some redraw showed a value between 1 % and 99 %.
    bool between = false;
    for (std::size_t at = drawn.find('%'); at != std::string::npos; at = drawn.find('%', at + 1)) {
        // The percentage takes the three characters before the sign, padded with spaces as in "
        // 49%", and atoi skips the padding. A single value between the ends is enough, because how
        // often the bar is redrawn depends on timing.
        const int percent = std::atoi(drawn.substr(at - 3, 3).c_str());
        between = between || (percent > 0 && percent < 100);
    }
    EXPECT_TRUE(between) << drawn;
}

TEST(CliProgressBar, WatchDrawsABarPerDeviceBeingFlashedAndTakesItOffForEachLine) {
    Machine machine(Options(true, false));
    const std::string hex = Hex(machine);
    // The count of one makes watch end by itself after the device has been flashed.
    const auto [status, out, drawn] = RunOnTerminal({"watch", hex.c_str(), "--count", "1"});
    EXPECT_EQ(status, EXIT_OK) << drawn;
    EXPECT_EQ(Lines(out).size(), 1u) << out;
    // The device's bar, redrawn in place, starts after the line that names the flash.
    const std::size_t started = drawn.find("bravik-cli: flashing " + machine.Node(7));
    // The space after the node's name tells the bar from the message line, which names the same
    // node but has no carriage return right before it.
    const std::size_t bar = drawn.find("\r" + machine.Node(7) + " ");
    ASSERT_NE(started, std::string::npos) << drawn;
    ASSERT_NE(bar, std::string::npos) << drawn;
    EXPECT_LT(started, bar) << drawn;
    EXPECT_NE(drawn.find("[", bar), std::string::npos) << drawn;
    // The bar's line ends in a newline, so a redraw first moves the cursor up one line and then
    // writes over the old bar.
    EXPECT_NE(drawn.find("\x1b[1A\r" + machine.Node(7), bar), std::string::npos)
        << "redrawn in place: " << drawn;
    // Taken off before the tally, which ends the output on a clean line of its own.
    const std::string end = "\x1b[1A\r\x1b[Jbravik-cli: 1 flashed, 0 failed\n";
    ASSERT_GE(drawn.size(), end.size());
    EXPECT_EQ(drawn.substr(drawn.size() - end.size()), end) << drawn;
}

TEST(CliProgressBar, BlockRedrawsItsLinesInPlaceCutToTheWidth) {
    std::ostringstream terminal;
    // Two lines on a terminal 11 columns wide. Text is cut to 10, one less than the width, so the
    // 13 characters of the first line end after the #.
    CProgressBlock block(terminal, 2, 11);
    block.Draw({"hidraw7 [#  ]", "hidraw12"});
    EXPECT_EQ(terminal.str(), "\rhidraw7 [#\x1b[K\n\rhidraw12\x1b[K\n") << "cut to 10 columns";
    // Emptying the stream lets each check see the output of the calls since the last one alone.
    terminal.str("");
    // The new texts are shorter than the old ones, so the clearing sequence after each is what
    // removes the rest of hidraw7 and hidraw12.
    block.Draw({"a", "b"});
    EXPECT_EQ(terminal.str(), "\x1b[2A\ra\x1b[K\n\rb\x1b[K\n") << "back up two lines first";
    terminal.str("");
    // After this the block no longer moves the cursor back, so what it drew before stays on the
    // screen.
    block.Detach();
    // One text for a block of two lines: the second line is still written, blank, so the block
    // keeps its height and the later move up by two lands on its first line.
    block.Draw({"c"});
    EXPECT_EQ(terminal.str(), "\rc\x1b[K\n\r\x1b[K\n") << "a new block below";
    terminal.str("");
    block.Erase();
    // The second call must print nothing, since moving up again would clear lines that do not
    // belong to the block.
    block.Erase();
    EXPECT_EQ(terminal.str(), "\x1b[2A\r\x1b[J") << "taken off once, from its first line";
}

TEST(CliProgressBar, FillsWithTheCounter) {
    EXPECT_EQ(FormatProgressBar(0, 10), "[          ]   0%");
    // 4995 of 10000 is 49.95 %, and both parts round down: 49 % and four of ten cells. Neither may
    // claim more than has been written.
    EXPECT_EQ(FormatProgressBar(4995, 10), "[####      ]  49%");
    EXPECT_EQ(FormatProgressBar(10000, 10), "[##########] 100%");
    // A counter beyond 10000 is held at 100 %, so the bar cannot grow past its brackets.
    EXPECT_EQ(FormatProgressBar(12345, 4), "[####] 100%");
}

}  // namespace
}  // namespace bravik::cli
