// Which device a real bravik-cli writes to: --path names a node by what it is (a link to it or
// another spelling of it will do, a file named like it never), and a device that appears in steps
// (sysfs entry, then node) is flashed under --wait and watch.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::kHex;
using test::Lines;
using test::Targets;

using namespace std::chrono_literals;
using test::CCliProcess;
using Machine = test::CSimulatedMachine;
namespace fs = std::filesystem;

// One target (hidraw7); `nodeDelay`: on each plug its node appears that long after its entry.
sim::TreeOptions OneTarget(bool plugged = true,
                           std::optional<sim::Clock::duration> nodeDelay = {}) {
    sim::TreeOptions options;
    options.Targets.resize(1);
    options.Targets[0].PluggedAtStart = plugged;
    options.Targets[0].Tolerance = 250ms;  // a loaded machine may hold reports back
    options.Targets[0].NodeDelay = nodeDelay;
    return options;
}

TEST(CliNodePath, AFileNamedLikeANodeIsRefusedAndLeftAlone) {
    Machine machine(OneTarget());
    const std::string hex = machine.WriteFile("f.hex", kHex);
    test::TempDir elsewhere;
    const std::string lookalike = elsewhere.Write("hidraw7", "not a device\n");
    // Also with --wait: waiting cannot make a file a node, so it is refused at once.
    for (const bool wait : {false, true}) {
        std::vector<std::string> args = {"download", hex, "--path", lookalike};
        if (wait) args.insert(args.end(), {"--wait", "600"});
        CCliProcess run(args);
        EXPECT_EQ(run.Wait(), EXIT_NO_DEVICE);
        EXPECT_EQ(Lines(run.Err()).back(),
                  "bravik-cli: " + lookalike + " is not a device node; nothing was sent.")
            << run.Err();
    }
    EXPECT_EQ(test::ReadAll(lookalike), "not a device\n");
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s));
}

TEST(CliNodePath, ALinkToTheNodeFlashesIt) {
    Machine machine(OneTarget());
    // As udev names a device by a rule: <dev>/bravik/board0 -> ../hidraw7.
    const fs::path link = machine.Tree().Dev() / "bravik" / "board0";
    fs::create_directories(link.parent_path());
    fs::create_symlink("../hidraw7", link);
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--path", link.string()});
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
}

TEST(CliNodePath, WaitFindsTheNodeByAnotherSpelling) {
    Machine machine(OneTarget(false));
    const std::string path = (machine.Tree().Dev() / "." / "hidraw7").string();
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--path", path, "--wait", "60"});
    ASSERT_TRUE(run.WaitForErr("waiting up to 60 s")) << run.Err();
    ASSERT_TRUE(machine.Tree().Plug(0));
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
}

// On a real system the kernel's sysfs entry comes first and udev's node after it.
TEST(CliArrival, ANodeThatAppearsAfterItsEntryIsFlashedUnderWait) {
    Machine machine(OneTarget(false, 400ms));
    CCliProcess run({"download", machine.WriteFile("f.hex", kHex), "--wait", "60"});
    ASSERT_TRUE(run.WaitForErr("waiting up to 60 s")) << run.Err();
    ASSERT_TRUE(machine.Tree().Plug(0));
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
}

TEST(CliArrival, ANodeThatAppearsAfterItsEntryIsFlashedUnderWatch) {
    Machine machine(OneTarget(false, 400ms));
    CCliProcess watch({"watch", machine.WriteFile("f.hex", kHex)});
    ASSERT_TRUE(watch.WaitForErr("Ctrl-C stops")) << watch.Err();
    ASSERT_TRUE(machine.Tree().Plug(0));
    EXPECT_TRUE(machine.NextTransfer(30s).second.Complete);
    watch.Signal(SIGINT);  // the write, if not ended yet, finishes first
    EXPECT_EQ(watch.Wait(), EXIT_OK) << watch.Err();
    const auto lines = Lines(watch.Out());
    ASSERT_EQ(lines.size(), 1u) << watch.Out();
    EXPECT_NE(
        lines[0].find(machine.Node(7) + " usb-0000:00:14.0-5.1/input0: Download successful! ("),
        std::string::npos)
        << lines[0];
}

}  // namespace
}  // namespace bravik::cli
