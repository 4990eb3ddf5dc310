// bravik-cli's production options between real processes and a simulated machine: the approved
// image pinned by its checksum, and watch ending by itself after a number of successes; the
// records say which program, host and user wrote them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"

namespace bravik::cli {
namespace {

using test::kHex;
using test::Lines;
using test::Targets;

using namespace std::chrono_literals;
using Machine = test::CSimulatedMachine;
using test::CCliProcess;

// Runs the real program as a child process against simulated targets and checks four sides of each
// run: exit status, printed text, log records and what the targets received. The targets must be
// plugged in before the process starts, so that a run which sends nothing did so by its own
// decision. Taking each expected transfer off the machine matters as well, since a later check
// that nothing was sent would otherwise find an old one.
BRAVIK_ISOLATE_FLASH_LOG();

// kHex's image checksum is BA43.
TEST(CliExpectChecksum, TheApprovedImageIsSentInAnySpelling) {
    // One machine serves both loops, so the refused runs also face a target that has just accepted
    // this very image.
    Machine machine(Targets(1));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    for (const char* expected : {"BA43", "ba43", "0xBa43"}) {
        CCliProcess run({"download", hex, "--expect-checksum", expected});
        EXPECT_EQ(run.Wait(), EXIT_OK) << expected << '\n' << run.Err();
        EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
        EXPECT_TRUE(machine.NextTransfer().second.Complete) << expected;
    }
    // One digit short, one too many, a prefix with three digits, a letter beyond F, a sign, and
    // nothing at all: the value must be exactly four hex digits after an optional 0x.
    for (const char* malformed : {"BA4", "BA433", "0xBA4", "BAG3", "-BA4", ""}) {
        CCliProcess run({"download", hex, "--expect-checksum", malformed});
        EXPECT_EQ(run.Wait(), EXIT_USAGE) << malformed;
    }
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s));
}

// A well-formed checksum of another image ends as a finding, not as a usage error, and both
// commands must treat it alike.
TEST(CliExpectChecksum, AnotherImageIsRefusedBeforeAnyDeviceIsOpened) {
    for (const char* command : {"download", "watch"}) {
        Machine machine(Targets(1));
        const std::string hex = machine.WriteFile("f.hex", kHex);
        const std::string log = machine.WriteFile("log.jsonl", "");
        CCliProcess run({command, hex, "--expect-checksum", "1234", "--log", log});
        EXPECT_EQ(run.Wait(), EXIT_FINDINGS) << command << '\n' << run.Err();
        EXPECT_EQ(run.Out(), "");
        const auto err = Lines(run.Err());
        ASSERT_EQ(err.size(), 1u) << run.Err();
        EXPECT_NE(err[0].find("BA43"), std::string::npos) << err[0];
        EXPECT_NE(err[0].find("1234"), std::string::npos) << err[0];
        // The wait gives a report already on its way time to arrive.
        EXPECT_FALSE(machine.Tree().WaitForTransfer(300ms)) << command << " sent something";

        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u) << command;
        EXPECT_EQ(records[0]["result"], "refused");
        EXPECT_EQ(records[0]["checksum"], "BA43");
        EXPECT_NE(records[0]["reason"].get<std::string>().find("1234"), std::string::npos);
        EXPECT_EQ(records[0]["expected"], "1234") << "the pin and where it came from";
        EXPECT_EQ(records[0]["pin"], "command line");
    }
}

TEST(CliWatchCount, EndsByItselfAfterThatManySuccesses) {
    Machine machine(Targets(2));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess watch({"watch", hex, "--count", "2", "--log", log});
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
    // The tally must be the last line, after the messages of both flashes.
    EXPECT_EQ(Lines(watch.Err()).back(), "bravik-cli: 2 flashed, 0 failed");
    EXPECT_EQ(Lines(watch.Out()).size(), 2u) << watch.Out();
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
    EXPECT_TRUE(machine.NextTransfer().second.Complete);

    // The last byte stays zero, because gethostname need not terminate a name it had to cut.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 2u);
    for (const nlohmann::json& r : records) {
        EXPECT_EQ(r["result"], "success") << r;
        EXPECT_EQ(r["mode"], "cli") << r;
        EXPECT_EQ(r["station"], host) << r;
        EXPECT_FALSE(r["user"].get<std::string>().empty()) << r;
    }

    // Wait returning a usage error also shows that watch did not start waiting for devices.
    for (const char* count : {"0", "-1", "x"}) {
        CCliProcess refused({"watch", hex, "--count", count});
        EXPECT_EQ(refused.Wait(), EXIT_USAGE) << count;
    }
}

}  // namespace
}  // namespace bravik::cli
