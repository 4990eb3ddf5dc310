// The built bravik program opened as a station (bravik --station ...), as a kiosk or an autostart
// entry opens it: started without a click on a simulated machine; its argument errors end it
// before any window system is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"
#include "ui/run_support.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;

// The setup of the program running with its stderr into `err`; without a display unless
// `offscreen`.
test::ChildSetup WindowSetup(const std::string& err, bool offscreen) {
    test::ChildSetup setup;
    setup.Err = test::Stream::File;
    setup.ErrFile = err;
    setup.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    if (offscreen) setup.Set = {"QT_QPA_PLATFORM=offscreen"};
    return setup;
}

TEST(StationExecutable, OpenedWithAFileItFlashesWithoutAClick) {
    sim::TreeOptions options;
    options.SecondTarget = true;
    test::CSimulatedMachine machine(options);
    const std::string hex = machine.WriteFile("firmware.hex", test::SAMPLE_HEX);
    const std::string log = machine.WriteFile("flash-log.jsonl", "");
    test::CChildProcess window(BRAVIK_WINDOW, {"--station", hex, "--log", log, "--count", "2"},
                               WindowSetup(machine.WriteFile("stderr", ""), true));
    std::vector<nlohmann::json> records;
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
    while ((records = test::ReadLogRecords(log)).size() < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.at("mode"), "station");
        EXPECT_EQ(record.at("result"), "success");
    }
}

TEST(StationExecutable, ArgumentErrorsNeedNoDisplay) {
    test::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--station"}, "bravik: --station needs a value\n"},
        {{"--station", "a.hex", "--expect-checksum", "xyz1"},
         "bravik: --expect-checksum: XXXX must be four hexadecimal digits\n"},
        {{"--log", "l.jsonl"}, "bravik: --log goes with --station FILE.hex\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const std::string err = dir.File("stderr");
        test::CChildProcess window(BRAVIK_WINDOW, c.args, WindowSetup(err, false));
        const auto end = window.Wait(60s);  // a hang guard
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->ExitCode(), 1);
        EXPECT_EQ(test::ReadAll(err), c.err + "Try 'bravik --help'.\n");
    }
}

}  // namespace
}  // namespace bravik
