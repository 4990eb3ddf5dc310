// What happens around a running bravik-cli must not stop, pause or corrupt a flash: output to
// a reader that has gone or to no stream at all, a full disk, signals ignored by whoever started
// it, Ctrl-Z and a second Ctrl-C. Real processes against a simulated machine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"

namespace bravik::cli {
namespace {

using test::Eventually;
using test::kHex;
using test::Lines;
using test::Targets;

using namespace std::chrono_literals;
using Machine = test::CSimulatedMachine;
using test::CCliProcess;
using test::CliSetup;
using test::Stream;

BRAVIK_ISOLATE_FLASH_LOG();

// `download --all` over two targets, the second unplugged part-way, with its output going
// nowhere: `2>&1 | true`, `2>&-`, `>&- 2>&-`. Neither SIGPIPE nor a device that takes the number
// of a closed stream may disturb the flashes.
TEST(CliOutputNowhere, EveryFlashEndsAsItWouldAndIsRecorded) {
    const CliSetup setups[] = {
        {.Out = Stream::DeadPipe, .Err = Stream::DeadPipe},
        {.Out = Stream::File, .Err = Stream::Closed},
        {.Out = Stream::Closed, .Err = Stream::Closed},
    };
    for (const CliSetup& setup : setups) {
        SCOPED_TRACE(static_cast<int>(setup.Out) * 10 + static_cast<int>(setup.Err));
        sim::TreeOptions options = Targets(2);
        options.Targets[1].HangUpAt = 300;
        Machine machine(options);
        const std::string log = machine.WriteFile("log.jsonl", "");
        CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--all", "--log", log},
                        setup);
        EXPECT_EQ(run.Wait(), EXIT_TRANSFER) << "one of the two failed";

        for (int i = 0; i < 2; ++i) {
            const auto [target, transfer] = machine.NextTransfer();
            if (target == 0)
                EXPECT_TRUE(transfer.LayoutValid()) << sim::FormatSummary(transfer);
            else
                EXPECT_FALSE(transfer.Complete);
        }
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 2u);
        for (const nlohmann::json& r : records)
            EXPECT_EQ(r["result"], r["device"] == machine.Node(7) ? "success" : "error") << r;
        if (setup.Out == Stream::File) {
            EXPECT_EQ(run.Out(),
                      machine.Node(7) + " usb-0000:00:14.0-5.1/input0: Download successful!\n");
        }
    }
}

TEST(CliOutputNowhere, OutputThatCannotBeWrittenFailsAnImageCommand) {
    Machine machine(Targets(0));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"checksum", hex}, {"list", "--json"}, {"check", hex}}) {
        CCliProcess run(args, {.Out = Stream::Full});
        EXPECT_EQ(run.Wait(), EXIT_FILE) << args[0];
        EXPECT_EQ(run.Err(), "bravik-cli: cannot write the output: No space left on device\n")
            << args[0];
    }
    // A closed stdout is the null device: nothing to fail.
    CCliProcess closed({"checksum", hex}, {.Out = Stream::Closed});
    EXPECT_EQ(closed.Wait(), EXIT_OK) << closed.Err();
}

TEST(CliIgnoredSignals, WatchStartedUnderNohupOutlivesTheHangUp) {
    Machine machine(Targets(1, false));
    CCliProcess watch({"watch", machine.WriteFile("f.hex", kHex)}, {.Ignored = {SIGHUP}});
    ASSERT_TRUE(watch.WaitForErr("Ctrl-C stops")) << watch.Err();
    watch.Signal(SIGHUP);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(machine.Tree().Plug(0));
    EXPECT_TRUE(machine.NextTransfer(30s).second.Complete) << "still watching";
    EXPECT_EQ(watch.Err().find("no longer watching"), std::string::npos) << watch.Err();
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
}

TEST(CliStop, CtrlZDuringATransferWaitsForItsEnd) {
    Machine machine(Targets(1));
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex)}, {.OwnGroup = true});
    ASSERT_TRUE(Eventually([&] { return machine.Tree().InTransfer(); }));
    run.Signal(SIGTSTP);
    EXPECT_TRUE(
        run.WaitForErr("bravik-cli: the write to " + machine.Node(7) + " finishes in about "))
        << run.Err();
    EXPECT_NE(run.Err().find("; the program stops (Ctrl-Z) after it\n"), std::string::npos)
        << run.Err();
    const auto transfer = machine.NextTransfer(30s).second;
    EXPECT_TRUE(transfer.LayoutValid()) << sim::FormatSummary(transfer);
    // Then it stops as asked, and goes on when continued.
    EXPECT_TRUE(run.WaitForStop()) << run.Err();
    run.Signal(SIGCONT);
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
}

TEST(CliStop, ASecondCtrlCOnAStalledDeviceIsAnInterruption) {
    sim::TreeOptions options = Targets(1);
    options.Targets[0].StallAt = 100;
    Machine machine(options);
    const std::string hex = machine.WriteFile("f.hex", kHex);
    CCliProcess run({"download", hex});
    ASSERT_TRUE(Eventually([&] { return machine.Tree().InTransfer(); }));
    // The terminal's buffer takes about a thousand reports more before a write blocks; the two
    // Ctrl-C come while one is blocked (sooner, the run is stopped all the same).
    std::this_thread::sleep_for(3s);
    run.Signal(SIGINT);
    ASSERT_TRUE(run.WaitForErr("finishes in about")) << run.Err();
    run.Signal(SIGINT);
    // The write under way still times out; the run is the operator's stop all the same.
    EXPECT_EQ(run.Wait(), EXIT_INTERRUPTED) << run.Err();
    EXPECT_NE(run.Err().find("bravik-cli: " + machine.Node(7) +
                             " now holds incomplete firmware; to recover it: "),
              std::string::npos)
        << run.Err();
    ASSERT_TRUE(machine.Tree().Unplug(0));
    EXPECT_FALSE(machine.NextTransfer().second.Complete);
}

TEST(CliStop, AnInterruptedWaitIsRecorded) {
    Machine machine(Targets(1, false));
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--wait", "60", "--log", log});
    ASSERT_TRUE(run.WaitForErr("waiting up to 60 s")) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), EXIT_INTERRUPTED) << run.Err();
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"], "error");
    EXPECT_EQ(records[0]["reason"],
              "Interrupted while waiting for a 0E8F:310D device; nothing was sent.");
}

// Plugs in quick succession on one port: each one that stays a moment is flashed, also when
// it comes while the flash of the one before is still failing.
TEST(CliWatch, EveryPlugThatStaysAMomentGetsItsFlash) {
    constexpr int PLUGS = 12;
    Machine machine(Targets(1, false));
    sim::CDeviceTree& tree = machine.Tree();
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess watch({"watch", machine.WriteFile("f.hex", kHex), "--log", log});
    ASSERT_TRUE(watch.WaitForErr("Ctrl-C stops")) << watch.Err();
    for (int i = 0; i < PLUGS; ++i) {
        ASSERT_TRUE(tree.Plug(0));
        std::this_thread::sleep_for(400ms);
        ASSERT_TRUE(tree.Unplug(0));
        std::this_thread::sleep_for(20ms);
    }
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         Lines(watch.Out()).size() < PLUGS && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
    EXPECT_EQ(Lines(watch.Out()).size(), PLUGS) << watch.Out() << watch.Err();
    EXPECT_EQ(test::ReadLogRecords(log).size(), PLUGS);
}

}  // namespace
}  // namespace bravik::cli
