// The built bravik program opened as a station (bravik --station ...), as a kiosk or an autostart
// entry opens it: started without a click on a simulated machine; its argument errors end it
// before any window system is needed; and what happens around it while it writes (a signal, a
// stop, the display going away) lets every transfer under way end whole and be recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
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

// A keys folder whose key files are all unusable (a damaged key, and a FIFO named like one, which
// must not keep the window from opening) refuses the file at the station: a refusal record with
// the problems, nothing sent, and a SIGTERM ends it. BRAVIK_KEYS_DIR names the folder, as only root
// may: as anyone else the test is skipped.
TEST(StationExecutable, UnusableKeysRefuseTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "a keys folder root alone can change needs root";
    test::CSimulatedMachine machine;
    const std::string hex = machine.WriteFile("firmware.hex", test::SAMPLE_HEX);
    const std::string log = machine.WriteFile("flash-log.jsonl", "");
    test::TempDir keys;
    {
        std::ofstream(keys.path() / "maker.pem") << "-----BEGIN PUBLIC KEY-----\nMFkw\n";
        ::chmod((keys.path() / "maker.pem").c_str(), 0644);
        ASSERT_EQ(::mkfifo((keys.path() / "pipe.pem").c_str(), 0644), 0);
    }
    test::ChildSetup setup = WindowSetup(machine.WriteFile("stderr", ""), true);
    setup.Set.push_back("BRAVIK_KEYS_DIR=" + keys.path().string());
    test::CChildProcess window(BRAVIK_WINDOW, {"--station", hex, "--log", log, "--count", "1"},
                               setup);
    std::vector<nlohmann::json> records;
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
    while ((records = test::ReadLogRecords(log)).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("result"), "refused");
    EXPECT_EQ(records[0].at("signature"), "no usable key");
    const std::string reason = records[0].at("reason");
    EXPECT_NE(reason.find("maker.pem: not a PEM public key"), std::string::npos) << reason;
    EXPECT_NE(reason.find("pipe.pem: not a regular file"), std::string::npos) << reason;
    EXPECT_FALSE(machine.Tree().WaitForTransfer(300ms)) << "nothing is sent";
    window.Signal(SIGTERM);
    EXPECT_TRUE(window.Wait(30s).has_value()) << "the station ends on SIGTERM";
}

// A mistake on the command line is told, and ends the program (status 2) before any window, and
// without needing a display: a mistyped option too, which must never open the main window.
TEST(StationExecutable, ArgumentErrorsNeedNoDisplay) {
    test::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--station"}, "bravik: --station needs a value\n"},
        {{"--station", "a.hex", "--expect-checksum", "xyz1"},
         "bravik: --expect-checksum: XXXX must be four hexadecimal digits (the checksum) or 64 "
         "(the file's SHA-256)\n"},
        {{"--log", "l.jsonl"}, "bravik: --log goes with --station FILE.hex\n"},
        {{"--statoin", "a.hex"}, "bravik: unknown option --statoin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const std::string err = dir.File("stderr");
        test::CChildProcess window(BRAVIK_WINDOW, c.args, WindowSetup(err, false));
        const auto end = window.Wait(60s);  // a hang guard
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->ExitCode(), 2);
        EXPECT_EQ(test::ReadAll(err), c.err + "Try 'bravik --help'.\n");
    }
}

// Two targets being written by a station run under `setup`, with its log.
struct SWritingStation {
    test::CSimulatedMachine Machine{TwoTargets()};
    std::string Log = Machine.WriteFile("flash-log.jsonl", "");
    std::string Hex = Machine.WriteFile("firmware.hex", test::SAMPLE_HEX);

    static sim::TreeOptions TwoTargets() {
        sim::TreeOptions options;
        options.SecondTarget = true;
        return options;
    }
    // Starts the program and returns once both targets are part-way through their transfers.
    std::unique_ptr<test::CChildProcess> Start(const test::ChildSetup& setup,
                                               std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--station", Hex, "--log", Log};
        args.insert(args.end(), extra.begin(), extra.end());
        auto window = std::make_unique<test::CChildProcess>(BRAVIK_WINDOW, args, setup);
        const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
        while (!Machine.Tree().InTransfer() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(Machine.Tree().InTransfer()) << "no transfer started";
        std::this_thread::sleep_for(300ms);  // well into the 2048 reports
        return window;
    }
    // Both transfers ended whole, and one success record each.
    void ExpectBothWhole() {
        for (int i = 0; i < 2; ++i) {
            const auto transfer = Machine.NextTransfer(30s).second;
            EXPECT_TRUE(transfer.LayoutValid()) << sim::FormatSummary(transfer);
        }
    }
    void ExpectTwoSuccessRecords() {
        const auto records = test::ReadLogRecords(Log);
        ASSERT_EQ(records.size(), 2u);
        for (const auto& record : records) EXPECT_EQ(record.at("result"), "success") << record;
    }
};

// The state letter of /proc/PID/stat ('T' when stopped).
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// What would end the program while it writes ends it only after the transfers under way, each
// whole and recorded, with the status bravik-cli's watch gives after the same signal.
TEST(StationExecutableSignals, EndingSignalsWaitForTheWritesInProgress) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        SWritingStation station;
        const auto window =
            station.Start(WindowSetup(station.Machine.WriteFile("stderr", ""), true));
        window->Signal(signal);
        station.ExpectBothWhole();
        const auto end = window->Wait(30s);  // a hang guard
        ASSERT_TRUE(end.has_value()) << "still running after the writes";
        EXPECT_EQ(end->ExitCode(), 0);
        station.ExpectTwoSuccessRecords();
    }
}

// A Ctrl-C after a first signal is the operator's stop, as in bravik-cli: the transfers stop
// part-way, each is recorded as failed, and the status says so.
TEST(StationExecutableSignals, ACtrlCAfterAFirstSignalStopsTheWrites) {
    SWritingStation station;
    const auto window = station.Start(WindowSetup(station.Machine.WriteFile("stderr", ""), true));
    window->Signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    window->Signal(SIGINT);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(station.Machine.NextTransfer(30s).second.Complete);
    const auto end = window->Wait(30s);  // a hang guard
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->ExitCode(), 130);
    const auto records = test::ReadLogRecords(station.Log);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) EXPECT_EQ(record.at("result"), "error") << record;
}

// The station watching with nothing plugged, and the main window with nothing loaded.
TEST(StationExecutableSignals, WithNothingWrittenASignalEndsItAtOnceUnlessIgnoredAtStart) {
    sim::TreeOptions options;
    options.Target.PluggedAtStart = false;
    test::CSimulatedMachine machine(options);
    const std::string hex = machine.WriteFile("firmware.hex", test::SAMPLE_HEX);
    const std::string log = machine.WriteFile("flash-log.jsonl", "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--station", hex, "--log", log}, {}}) {
        SCOPED_TRACE(args.empty() ? "main window" : "station");
        test::ChildSetup setup = WindowSetup(machine.WriteFile("stderr", ""), true);
        setup.Ignored = {SIGHUP};  // as nohup leaves it
        test::CChildProcess window(BRAVIK_WINDOW, args, setup);
        std::this_thread::sleep_for(2s);  // up and watching
        window.Signal(SIGHUP);
        EXPECT_FALSE(window.Wait(1s).has_value()) << "a hang-up ignored at start ended it";
        window.Signal(SIGTERM);
        const auto end = window.Wait(10s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->ExitCode(), 0);
    }
    EXPECT_TRUE(test::ReadLogRecords(log).empty());
}

// A log that reaches the file size limit (ulimit -f) fails its records; the program goes on
// writing devices instead of being killed by SIGXFSZ.
TEST(StationExecutableSignals, AFileSizeLimitFailsTheRecordNotTheProgram) {
    SWritingStation station;
    test::ChildSetup setup = WindowSetup(station.Machine.WriteFile("stderr", ""), true);
    setup.FileSizeLimit = 64;  // less than one record
    const auto window = station.Start(setup);
    station.ExpectBothWhole();
    EXPECT_FALSE(window->Wait(1s).has_value()) << "ended by the limit";
    window->Signal(SIGTERM);
    const auto end = window->Wait(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->ExitCode(), 0);
}

// Ctrl-Z while writing: the program is not stopped until the transfers have ended, then it is,
// and goes on when continued.
TEST(StationExecutableSignals, AStopWaitsForTheWritesInProgress) {
    SWritingStation station;
    test::ChildSetup setup = WindowSetup(station.Machine.WriteFile("stderr", ""), true);
    setup.OwnGroup = true;  // a shell's job: stop signals apply
    const auto window = station.Start(setup);
    window->Signal(SIGTSTP);
    // Sampled while the transfers run: never stopped.
    bool stopped = false;
    while (station.Machine.Tree().InTransfer()) {
        stopped = stopped || ProcessState(window->Pid()) == 'T';
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(stopped) << "stopped while writing";
    station.ExpectBothWhole();
    EXPECT_TRUE(window->WaitForStop(10s)) << "not stopped once idle";
    window->Signal(SIGCONT);
    window->Signal(SIGTERM);
    const auto end = window->Wait(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->ExitCode(), 0);
    station.ExpectTwoSuccessRecords();
}

// The X server goes away while writing (the toolkit then calls exit): the transfers still end
// whole and are recorded before the program ends, with the toolkit's status.
TEST(StationExecutableSignals, LosingTheDisplayLetsTheWritesEnd) {
    SWritingStation station;
    // A free display of its own: Xvfb writes the number it took to its stdout.
    test::CChildProcess xvfb("/usr/bin/Xvfb",
                             {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                             {.Out = test::Stream::Pipe});
    std::string number;
    for (char c; ::read(xvfb.Stdout(), &c, 1) == 1 && c != '\n';) number += c;
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string err = station.Machine.WriteFile("stderr", "");
    test::ChildSetup setup = WindowSetup(err, false);
    setup.Set = {"DISPLAY=:" + number};
    const auto window = station.Start(setup, {"-platform", "xcb"});
    xvfb.Signal(SIGKILL);
    station.ExpectBothWhole();
    const auto end = window->Wait(30s);  // a hang guard
    ASSERT_TRUE(end.has_value()) << "still running after the writes";
    EXPECT_EQ(end->ExitCode(), 1) << test::ReadAll(err);
    station.ExpectTwoSuccessRecords();
}

}  // namespace
}  // namespace bravik
