// bravik-cli as a production line runs it, as real processes against a simulated machine: one
// target of several by path, all of them at once, the next to be plugged in, watch with plugs
// and unplugs, the flash log, and the signals held off during a transfer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::Eventually;
using test::kHex;
using test::Lines;
using test::Targets;

using namespace std::chrono_literals;
using Machine = test::CSimulatedMachine;
using test::CCliProcess;

// Tests here build a simulated machine, write the HEX file into it, start bravik-cli as a child
// process and compare two views of the run: the exit code, output and log records on one side, and
// what the simulated devices received on the other. Target i sits at node 7 + 5i, so targets 0 to
// 3 are nodes 7, 12, 17 and 22. NextTransfer hands over one transfer per call, so a later
// WaitForTransfer that finds nothing proves no extra device was written. Tests that need a signal
// or a second process to land mid-write first poll InTransfer, since acting earlier would exercise
// a different path.
BRAVIK_ISOLATE_FLASH_LOG();

// Targets count from 0 but ports from 1, so Port(2) gives "usb-0000:00:14.0-5.3/input0". The
// string must match the port text in bravik-cli's lines and log records character for character.
std::string Port(std::size_t target) {
    return "usb-0000:00:14.0-5." + std::to_string(target + 1) + "/input0";
}

TEST(CliPath, FlashesTheNamedTargetOnlyAndRefusesOtherDevices) {
    Machine machine(Targets(2));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    CCliProcess run({"download", hex, "--path", machine.Node(12)});
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(12), 1));
    // Takes the one expected transfer out first, so that the wait below can succeed only on a
    // second, unwanted one.
    const auto [target, transfer] = machine.NextTransfer();
    EXPECT_EQ(target, 1u);
    EXPECT_TRUE(transfer.Complete) << sim::FormatSummary(transfer);
    EXPECT_FALSE(machine.Tree().WaitForTransfer(300ms)) << "the other target got nothing";

    // Another device of the same vendor, and a node that does not exist.
    for (const std::string& other : {machine.Node(2), machine.Node(99)}) {
        // Both paths must fail alike: the headline on the first line, then a line that names the
        // path asked for, so the operator sees which argument was wrong.
        CCliProcess refused({"download", hex, "--path", other});
        EXPECT_EQ(refused.Wait(), EXIT_NO_DEVICE) << other;
        const auto lines = Lines(refused.Err());
        ASSERT_EQ(lines.size(), 2u) << refused.Err();
        EXPECT_EQ(lines[0], "Can't open device!");
        EXPECT_NE(lines[1].find(other), std::string::npos) << lines[1];
    }
    // The refused processes have already exited, so a look without waiting is enough here.
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s));
}

// One device failing must not stop the others, yet it must show in the exit code. Targets 0, 1 and
// 3 complete while target 2 hangs up, and output, device side and log are each checked for that
// same split.
TEST(CliAll, FlashesEveryTargetAtOnceAndSaysWhichFailed) {
    sim::TreeOptions options = Targets(4);
    // Different report lengths make the parallel flashes differ per device, so a length shared
    // between them by mistake would show up as a failed transfer.
    const std::uint16_t lengths[] = {65, 9, 65, 33};
    for (std::size_t i = 0; i < 4; ++i) options.Targets[i].ReportLength = lengths[i];
    options.Targets[2].HangUpAt = 300;  // unplugged part-way
    Machine machine(options);
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess run({"download", hex, "--all", "--log", log});
    EXPECT_EQ(run.Wait(), EXIT_TRANSFER);

    auto out = Lines(run.Out());
    // The devices finish in no fixed order, so the lines are sorted before comparing. The order is
    // that of text, not numbers: node 12, then 22, then 7.
    std::sort(out.begin(), out.end());
    const std::vector<std::string> expected = {
        machine.Node(12) + " " + Port(1) + ": Download successful!",
        machine.Node(22) + " " + Port(3) + ": Download successful!",
        machine.Node(7) + " " + Port(0) + ": Download successful!",
    };
    EXPECT_EQ(out, expected) << run.Out();
    // The failed device's line ends with the command that retries it alone; the tally ends the
    // run.
    const auto err = Lines(run.Err());
    ASSERT_EQ(err.size(), 2u) << run.Err();
    // rfind with position 0 can match only at the start of the string, which makes this a "starts
    // with" check. The reason that follows the headline is left open.
    EXPECT_EQ(err[0].rfind(machine.Node(17) + " " + Port(2) + ": Download error! ", 0), 0u)
        << err[0];
    const std::string retry =
        "; to retry: bravik-cli download " + hex + " --path " + machine.Node(17);
    // Guards the subtraction below: sizes are unsigned, so a line shorter than the retry text
    // would wrap round to a huge offset and make substr throw.
    ASSERT_GT(err[0].size(), retry.size());
    EXPECT_EQ(err[0].substr(err[0].size() - retry.size()), retry) << err[0];
    EXPECT_EQ(err[1], "3 flashed, 1 failed: " + Port(2));

    // Indexed by target because transfers arrive in any order. The false at index 2 comes from a
    // transfer that was received but cut short; the loop still expects four transfers, not three.
    std::vector<bool> complete(4, false);
    for (int i = 0; i < 4; ++i) {
        const auto [target, transfer] = machine.NextTransfer();
        complete.at(target) = transfer.Complete;
    }
    EXPECT_EQ(complete, (std::vector<bool>{true, true, false, true}));

    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 4u);
    // Keyed by device node, since the order of the records depends on which flash ended first. An
    // empty value means that the record must have no serial field at all, not an empty one.
    const std::map<std::string, std::string> serials = {{machine.Node(7), "SIM-0001"},
                                                        {machine.Node(12), ""},
                                                        {machine.Node(17), "SIM-0003"},
                                                        {machine.Node(22), "SIM-0004"}};
    for (const nlohmann::json& r : records) {
        const bool failed = r["device"] == machine.Node(17);
        EXPECT_EQ(r["result"], failed ? "error" : "success") << r;
        // The checksum describes the file, so it is the same in the failed device's record as in
        // the successful ones.
        EXPECT_EQ(r["checksum"], "BA43");
        EXPECT_EQ(r["file"], hex);
        EXPECT_EQ(r.contains("reason"), failed) << r;
        // Each unit by its serial number, a failed one too; the second target has none.
        const std::string serial = serials.at(r["device"].get<std::string>());
        if (serial.empty())
            EXPECT_FALSE(r.contains("serial")) << r;
        else
            EXPECT_EQ(r["serial"], serial) << r;
    }
}

TEST(CliAll, NoTargetIsExitFour) {
    // The false leaves the target unplugged at the start, so the machine has nothing for --all to
    // find.
    Machine machine(Targets(1, false));
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--all"});
    EXPECT_EQ(run.Wait(), EXIT_NO_DEVICE);
    // at(0) throws if stderr is empty, which fails the test instead of reading past the end.
    EXPECT_EQ(Lines(run.Err()).at(0), "Can't open device!");
}

TEST(CliWait, FlashesATargetPluggedInWhileWaiting) {
    Machine machine(Targets(1, false));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    CCliProcess run({"download", hex, "--wait", "30"});
    // The target may be plugged in only after this message. Any sooner, and the process could find
    // it at startup without ever having waited.
    ASSERT_TRUE(run.WaitForErr("bravik-cli: waiting up to 30 s for a 0E8F:310D device...\n"))
        << run.Err();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(machine.Tree().Plug(0));
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
    EXPECT_TRUE(machine.NextTransfer().second.Complete);

    // Target 0 is still plugged in at node 7, so this also shows that waiting for a named path
    // does not settle for another device. The fractional timeout must come back in the message as
    // it was given.
    CCliProcess none({"download", hex, "--wait", "0.2", "--path", machine.Node(12)});
    EXPECT_EQ(none.Wait(), EXIT_NO_DEVICE);
    EXPECT_EQ(Lines(none.Err()).back(),
              "bravik-cli: No " + machine.Node(12) + " appeared within 0.2 s.");
}

TEST(CliWatch, FlashesEachPlugOnceAndFinishesTheWriteOnCtrlC) {
    Machine machine(Targets(2, false));
    sim::CDeviceTree& tree = machine.Tree();
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess watch({"watch", hex, "--log", log});
    ASSERT_TRUE(watch.WaitForErr("Ctrl-C stops")) << watch.Err();

    ASSERT_TRUE(tree.Plug(0));
    // Waiting for each transfer before the next plug fixes the order of the flashes as 0, 1, 0.
    // The checks on the output and log below rely on that order.
    EXPECT_EQ(machine.NextTransfer(20s).first, 0u);
    ASSERT_TRUE(tree.Plug(1));
    EXPECT_EQ(machine.NextTransfer(20s).first, 1u);
    // Unplugged and plugged in again: a new plug, flashed again. The target that stayed is not.
    ASSERT_TRUE(tree.Unplug(0));
    // Keeps the device away long enough for its absence to be noticed, so that its return counts
    // as a new plug.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(tree.Plug(0));
    // The signal has to arrive while the third write is running; sent between writes, it would end
    // the watch with nothing left to finish.
    ASSERT_TRUE(Eventually([&] { return tree.InTransfer(); }));
    watch.Signal(SIGINT);
    ASSERT_TRUE(watch.WaitForErr("no longer watching for new devices; the write to " +
                                 machine.Node(7) + " finishes in about"))
        << watch.Err();
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
    const auto [last, transfer] = machine.NextTransfer();
    EXPECT_EQ(last, 0u);
    EXPECT_TRUE(transfer.Complete) << "the write in progress finished";
    // Three transfers have been taken by now. A fourth would mean that target 1, which stayed
    // plugged in, had been flashed again.
    EXPECT_FALSE(tree.WaitForTransfer(0s));

    const auto lines = Lines(watch.Out());
    ASSERT_EQ(lines.size(), 3u) << watch.Out();
    const std::string devices[] = {machine.Node(7) + " " + Port(0),
                                   machine.Node(12) + " " + Port(1),
                                   machine.Node(7) + " " + Port(0)};
    for (std::size_t i = 0; i < 3; ++i) {
        // The search starts with a space because other text precedes the node on a watch line.
        EXPECT_NE(lines[i].find(" " + devices[i] + ": Download successful! ("), std::string::npos)
            << lines[i];
        // The tally runs across devices and counts the line's own flash: the first line says "1
        // flashed, 0 failed", the third "3 flashed, 0 failed", although node 7 accounts for two of
        // them.
        EXPECT_NE(lines[i].find("; " + std::to_string(i + 1) + " flashed, 0 failed)"),
                  std::string::npos)
            << lines[i];
    }
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]["result"], "success");
        EXPECT_EQ(
            records[i]["device"].get<std::string>() + " " + records[i]["port"].get<std::string>(),
            devices[i]);
    }
}

TEST(CliWatch, AFailureLineEndsWithItsReasonAndTheTallyNamesTheFailedPort) {
    sim::TreeOptions options = Targets(1);
    options.Targets[0].HangUpAt = 300;  // unplugged part-way, and not plugged in again
    Machine machine(options);
    CCliProcess watch({"watch", machine.WriteFile("f.hex", kHex)});
    // InTransfer is false before a transfer starts as well as after it ends. Without waiting for
    // this line first, the poll below could pass before anything was sent.
    ASSERT_TRUE(watch.WaitForErr("bravik-cli: flashing ")) << watch.Err();
    ASSERT_TRUE(Eventually([&] { return !machine.Tree().InTransfer(); }));
    // The result line is written once the job ends: the tally line comes after it.
    std::this_thread::sleep_for(1s);
    watch.Signal(SIGINT);
    // A failed flash does not change the exit code of watch: stopped by one signal with no write
    // running, it exits with EXIT_OK and leaves the failure to the tally.
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
    const auto lines = Lines(watch.Out());
    ASSERT_EQ(lines.size(), 1u) << watch.Out();
    const std::string& line = lines[0];
    const std::string head = machine.Node(7) + " " + Port(0) + ": Download error! (";
    ASSERT_NE(line.find(head), std::string::npos) << line;
    // The seconds and the tally in one parenthesis after the headline; the reason ends the line
    // with its own full stop.
    const std::string after = line.substr(line.find(head) + head.size());
    EXPECT_NE(after.find(" s; 0 flashed, 1 failed) A report was not accepted ("), std::string::npos)
        << line;
    // The first ")." in the line must be its last two characters. The parenthesis that closes the
    // tally is followed by a space, so it does not match, and a missing full stop gives npos,
    // which fails too.
    EXPECT_EQ(line.find(")."), line.size() - 2) << line;
    EXPECT_EQ(Lines(watch.Err()).back(), "bravik-cli: 0 flashed, 1 failed: " + Port(0))
        << watch.Err();
}

TEST(CliSignals, OneSignalDuringTheTransferIsHeldOff) {
    // Each signal gets a fresh machine and process, so the second pass starts with no signal
    // counted. The notice says "Ctrl-C again" after SIGTERM too.
    for (const int signal : {SIGINT, SIGTERM}) {
        Machine machine(Targets(1));
        CCliProcess run({"download", machine.WriteFile("f.hex", kHex)});
        ASSERT_TRUE(Eventually([&] { return machine.Tree().InTransfer(); }));
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
        EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
        EXPECT_NE(
            run.Err().find("bravik-cli: the write to " + machine.Node(7) + " finishes in about "),
            std::string::npos)
            << run.Err();
        EXPECT_NE(run.Err().find(
                      "; Ctrl-C again stops it and leaves the device with incomplete firmware\n"),
                  std::string::npos);
        EXPECT_TRUE(machine.NextTransfer().second.Complete);
    }
}

TEST(CliSignals, ACtrlCAfterTheFirstSignalStopsTheWrite) {
    // Download, and watch with its device plugged in from the start.
    for (const char* command : {"download", "watch"}) {
        Machine machine(Targets(1));
        const std::string hex = machine.WriteFile("f.hex", kHex);
        CCliProcess run({command, hex});
        ASSERT_TRUE(Eventually([&] { return machine.Tree().InTransfer(); })) << command;
        run.Signal(SIGTERM);
        // Waiting for the notice proves that the first signal was handled before the second is
        // sent. Sent back to back, the two could arrive in either order.
        ASSERT_TRUE(run.WaitForErr("finishes in about")) << run.Err();
        // The second signal differs in kind from the first, so this shows that signals are counted
        // together and not per kind.
        run.Signal(SIGINT);
        EXPECT_EQ(run.Wait(), EXIT_INTERRUPTED) << command << '\n' << run.Err();
        // The reason is on stderr for download, in the flash's line on stdout for watch.
        const std::string err = run.Out() + run.Err();
        EXPECT_NE(err.find("Stopped: the transfer stopped after data report "), std::string::npos)
            << err;
        EXPECT_NE(err.find("the device now holds incomplete firmware"), std::string::npos) << err;
        EXPECT_NE(err.find("bravik-cli: " + machine.Node(7) +
                           " now holds incomplete firmware; to recover it: bravik-cli download " +
                           hex + " --path " + machine.Node(7) + "\n"),
                  std::string::npos)
            << err;
        const auto [target, transfer] = machine.NextTransfer();
        // Together these two checks pin down the harmful case: the device had seen the command, so
        // the write was under way, but the data did not all arrive.
        EXPECT_FALSE(transfer.Complete) << command;
        EXPECT_TRUE(transfer.CommandSeen) << command;
    }
}

TEST(CliBusy, ASecondWriterIsRefusedWhileTheFirstSends) {
    Machine machine(Targets(1));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string log = machine.WriteFile("log.jsonl", "");
    CCliProcess first({"download", hex, "--log", log});
    // The second process starts only once the first is sending, so which of them is refused does
    // not depend on startup timing.
    ASSERT_TRUE(Eventually([&] { return machine.Tree().InTransfer(); }));
    CCliProcess second({"download", hex, "--log", log});
    EXPECT_EQ(second.Wait(), EXIT_NO_DEVICE);
    // The whole of stderr is compared, so any further warning, such as one about the log both runs
    // share, would fail the test.
    EXPECT_EQ(second.Err(), "Can't open device!\nbravik-cli: " + machine.Node(7) +
                                ": busy: another program is writing to it.\n");
    EXPECT_EQ(first.Wait(), EXIT_OK) << first.Err();
    EXPECT_TRUE(machine.NextTransfer().second.Complete) << "the first writer was not disturbed";
    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 2u);
    // The refused run ends while the first is still sending, so its record comes first in the
    // shared log even though it started later.
    EXPECT_EQ(records[0]["result"], "busy");
    EXPECT_EQ(records[0]["device"], machine.Node(7));
    EXPECT_EQ(records[1]["result"], "success");
}

TEST(CliStall, ADeviceThatStopsTakingReportsFailsTheDownload) {
    sim::TreeOptions options = Targets(1);
    // Unlike HangUpAt, this leaves the device present but no longer reading, so the failure has to
    // come from a timeout and not from a lost connection.
    options.Targets[0].StallAt = 100;
    Machine machine(options);
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex)});
    // The writes block once the terminal's buffer is full, until the write timeout.
    EXPECT_EQ(run.Wait(), EXIT_TRANSFER);
    const auto lines = Lines(run.Err());
    ASSERT_EQ(lines.size(), 2u) << run.Err();
    EXPECT_EQ(lines[0], "Download error!");
    EXPECT_EQ(lines[1].rfind("bravik-cli: The device stopped taking reports (", 0), 0u) << lines[1];
    ASSERT_TRUE(machine.Tree().Unplug(0));  // ends the stalled transfer on the device's side
    EXPECT_FALSE(machine.NextTransfer().second.Complete);
}

}  // namespace
}  // namespace bravik::cli
