// The simulated machine as a host sees it: many targets, their ports, plugging and unplugging
// (in-process and through bravik-sim's schedule and stdin), a target that stops reading, and a
// node whose permissions come late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "device/hid_enumeration.h"
#include "device/linux/hidraw_platform.h"
#include "download/downloader.h"
#include "download/protocol.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tools/simulator/device_tree.h"

namespace bravik::sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds simulated device trees in temporary folders and looks at them as a host would, by
// enumerating the sysfs entries, opening the device nodes and writing reports. The first tests
// call CDeviceTree directly: Plug and Unplug change the tree, and WaitForTransfer hands over what
// a target's checker saw once its transfer ended. The later ones run bravik-sim as a child,
// sending commands to its stdin and reading its stdout line by line. Because targets read on their
// own while a test writes, the tests wait for InTransfer or for an output line before steps that
// depend on it.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The platform gets the tree's own sysfs and dev roots, so devices of the real machine stay out of
// the result. Product ID 0 sets no filter; the port count in the first test relies on that.
std::vector<HidInterfaceInfo> Interfaces(const CDeviceTree& tree, std::uint16_t productId = 0) {
    CHidrawPlatform platform(HidrawRoots{tree.Sysfs(), tree.Dev()});
    return EnumerateHidInterfaces(platform, 0, productId);
}

// Enumerates anew on each call, so a list taken before a plug or unplug goes stale and must be
// fetched again.
std::vector<HidInterfaceInfo> Targets(const CDeviceTree& tree) {
    return Interfaces(tree, PID_TARGET);
}

// The length must be the report length of the target written to. Bytes beyond the command stay
// zero, since the checker counts nonzero padding as a violation.
std::vector<std::uint8_t> CommandReport(std::size_t length) {
    std::vector<std::uint8_t> report(length, 0);
    BuildCommandReport(report);
    return report;
}

// Polls `done` until it holds or a generous time has passed (the machine may be loaded).
template <typename F>
bool Eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // The condition may have come true during the last sleep.
    return done();
}

TEST(SimulatedTree, ManyTargetsEachWithItsLengthPortSerialAndChecker) {
    test::TempDir dir;
    TreeOptions options;
    for (const std::uint16_t length : {65, 9, 65, 33}) {
        TargetOptions t;
        t.ReportLength = length;
        // The transfer below consists of a command report alone and ends after this silence, so
        // the test need not wait long. It still leaves room for many 10 ms polls in which
        // InTransfer can be seen.
        t.StallTimeout = 200ms;
        options.Targets.push_back(t);
    }
    CDeviceTree tree(dir.path() / "machine", options);

    const auto targets = Targets(tree);
    ASSERT_EQ(targets.size(), 4u);
    // Node numbers go up in steps of five: target i is hidraw(7 + 5i), so target 3 is hidraw22.
    const unsigned numbers[] = {7, 12, 17, 22};
    const std::uint16_t lengths[] = {65, 9, 65, 33};
    // The second target has no serial number, as many devices have none.
    const char* serials[] = {"SIM-0001", "", "SIM-0003", "SIM-0004"};
    std::set<std::string> ports;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(targets[i].Path, (tree.Dev() / ("hidraw" + std::to_string(numbers[i]))).string());
        EXPECT_EQ(targets[i].OutputReportByteLength, lengths[i]);
        EXPECT_FALSE(targets[i].OpenError) << targets[i].Path;
        EXPECT_EQ(targets[i].SerialNumber, serials[i]) << targets[i].Path;
        const std::string uevent =
            ReadText(tree.Sysfs() / "class/hidraw" / ("hidraw" + std::to_string(numbers[i])) /
                     "device/uevent");
        const auto phys = UeventValue(uevent, "HID_PHYS");
        ASSERT_TRUE(phys) << uevent;
        EXPECT_EQ(*phys, "usb-0000:00:14.0-5." + std::to_string(i + 1) + "/input0");
        ports.insert(std::string(*phys));
    }
    // The set already holds the HID_PHYS strings of the targets. A port that enumeration reports
    // differently would add a string, and a port shared by two interfaces would leave one out, so
    // either shifts the count.
    for (const HidInterfaceInfo& i : Interfaces(tree)) ports.insert(i.Port);
    EXPECT_EQ(ports.size(), tree.Entries().size()) << "every interface on a port of its own";

    // The fourth target reads its own 33-byte reports: one command report is a transfer that
    // ends by silence, on that target alone.
    const int fd = ::open(targets[3].Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto command = CommandReport(33);
    ASSERT_EQ(::write(fd, command.data(), command.size()), 33);
    ::close(fd);
    EXPECT_TRUE(Eventually([&] { return tree.InTransfer(); }));
    const auto ended = tree.WaitForTransfer(10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->first, 3u);
    EXPECT_TRUE(ended->second.CommandSeen) << FormatSummary(ended->second);
    EXPECT_EQ(ended->second.ViolationCount, 0u) << FormatSummary(ended->second);
    EXPECT_FALSE(tree.InTransfer());
}

TEST(SimulatedTree, UnplugRemovesEntryAndNodeAndFailsOpenHandles) {
    test::TempDir dir;
    TreeOptions options;
    options.Targets.resize(2);
    options.Targets[1].PluggedAtStart = false;
    CDeviceTree tree(dir.path() / "machine", options);
    ASSERT_EQ(Targets(tree).size(), 1u) << "the second target starts absent";
    // symlink_status looks at the name itself; exists on the plain path would follow a link and
    // call a dangling one absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.Dev() / "hidraw12")));
    EXPECT_FALSE(tree.Unplug(1));

    ASSERT_TRUE(tree.Plug(1));
    EXPECT_FALSE(tree.Plug(1)) << "plugged in already";
    auto targets = Targets(tree);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_FALSE(targets[1].OpenError);

    // Opened before the unplug and kept, so that the write below goes through a handle whose
    // device has gone.
    const int fd = ::open(targets[0].Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(tree.Unplug(0));
    targets = Targets(tree);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].Path, (tree.Dev() / "hidraw12").string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.Dev() / "hidraw7")));
    const auto command = CommandReport(65);
    EXPECT_EQ(::write(fd, command.data(), command.size()), -1)
        << "a handle of the unplugged device";
    ::close(fd);

    // Back on the same number, with a new terminal that takes reports again.
    ASSERT_TRUE(tree.Plug(0));
    targets = Targets(tree);
    ASSERT_EQ(targets.size(), 2u);
    const int again = ::open(targets[0].Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_EQ(::write(again, command.data(), command.size()), 65);
    ::close(again);
    // The report must have been read before the unplug, or there would be no transfer for it to
    // end.
    EXPECT_TRUE(Eventually([&] { return tree.InTransfer(); }));
    ASSERT_TRUE(tree.Unplug(0));
    const auto ended = tree.WaitForTransfer(10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->second.EndReason, "unplugged");
}

TEST(SimulatedTree, StalledTargetBlocksTheWriterUntilUnplugged) {
    test::TempDir dir;
    TreeOptions options;
    // Counted from 0, so the target reads the command and data reports 0, 1 and 2, then stops:
    // DataReports ends at 3.
    options.Target.StallAt = 3;
    options.Target.StallTimeout = 100ms;  // must not end a stall: the silence is the device's own
    CDeviceTree tree(dir.path() / "machine", options);
    // O_NONBLOCK turns a full terminal into EAGAIN; a blocking write would hang the test once the
    // target stops reading.
    const int fd =
        ::open((tree.Dev() / "hidraw7").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    // The whole transfer (2049 reports of 65 bytes) is about twice what the terminal holds.
    std::vector<std::uint8_t> stream = CommandReport(65);
    // One command and 2048 data reports make 2049 * 65 = 133185 bytes. Data reports of zeros are
    // laid out right, as report ID and padding have to be 0 and the payload is free.
    stream.resize(std::size_t{65} * (1 + DATA_REPORT_COUNT), 0);
    std::size_t written = 0;
    // Twenty refusals in a row: the terminal is full and nobody makes room.
    for (int refusals = 0; written < stream.size() && refusals < 20;) {
        const ssize_t n = ::write(fd, stream.data() + written,
                                  std::min<std::size_t>(65, stream.size() - written));
        if (n > 0) {
            // A write may take only part of a report, so the next one goes on from this byte and
            // the stream keeps its layout.
            written += static_cast<std::size_t>(n);
            // Progress starts the count again, so only about 100 ms (20 times 5 ms) without any
            // room ends the loop.
            refusals = 0;
        } else if (n < 0 && errno == EAGAIN) {
            ++refusals;
            std::this_thread::sleep_for(5ms);
        } else {
            FAIL() << "write: " << std::strerror(errno);
        }
    }
    EXPECT_LT(written, stream.size()) << "the writer never blocked";
    EXPECT_GT(written, 4u * 65) << "reports before the stall point are read";
    // The wait is three times the StallTimeout set above.
    EXPECT_FALSE(tree.WaitForTransfer(300ms)) << "a stall ends no transfer by itself";
    EXPECT_TRUE(tree.InTransfer());

    ASSERT_TRUE(tree.Unplug(0));
    const auto ended = tree.WaitForTransfer(10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->second.EndReason, "stopped reading before data report 3, then unplugged");
    EXPECT_TRUE(ended->second.CommandSeen);
    EXPECT_EQ(ended->second.DataReports, 3u);
    // The burst breaks the pause rules, which is expected here, so only violations of another kind
    // would make the two counts differ.
    EXPECT_EQ(ended->second.ViolationCount, ended->second.PauseViolationCount)
        << "written without pauses, laid out right\n"
        << FormatSummary(ended->second);
    EXPECT_EQ(::write(fd, stream.data(), 65), -1);
    ::close(fd);
}

TEST(SimulatedTree, NodePermissionsComeAfterThePlug) {
    test::TempDir dir;
    TreeOptions options;
    options.Target.PluggedAtStart = false;
    options.Target.LatePermissions = 1s;
    CDeviceTree tree(dir.path() / "machine", options);
    const fs::path node = tree.Dev() / "hidraw7";
    // Gives -1 for a missing node, to tell it from a node whose mode is 0.
    const auto mode = [&] {
        struct stat st {};
        return ::stat(node.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const auto opens = [&] {
        const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };

    ASSERT_TRUE(tree.Plug(0));
    EXPECT_EQ(mode(), 0) << "the node is there before its permissions";
    // Root opens whatever the mode; only another user sees the refusal.
    if (::geteuid() != 0) {
        EXPECT_FALSE(opens());
    }
    EXPECT_TRUE(Eventually([&] { return mode() == 0660; })) << std::oct << mode();
    EXPECT_TRUE(opens());
}

TEST(SimulatedTree, EachTargetsEntryHoldsItsTerminalsDeviceNumber) {
    test::TempDir dir;
    TreeOptions options;
    options.Targets.resize(2);
    CDeviceTree tree(dir.path() / "machine", options);
    const HidrawRoots roots{tree.Sysfs(), tree.Dev()};
    const auto numberOf = [&](std::size_t i) {
        struct stat st {};
        EXPECT_EQ(::stat(tree.Target(i).Node().c_str(), &st), 0);
        // stat follows links, so st_rdev is the number of the terminal itself, which the sysfs
        // entry has to repeat.
        return DeviceNumber{major(st.st_rdev), minor(st.st_rdev)};
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const fs::path entry = tree.Sysfs() / "class" / "hidraw" /
                               ("hidraw" + std::to_string(tree.TargetEntry(i).Number)) / "device";
        EXPECT_EQ(ReadDeviceNumber(entry), numberOf(i)) << ReadText(entry.parent_path() / "dev");
        EXPECT_EQ(FindHidrawEntry(roots, tree.Target(i).Node()).Entry->Node,
                  tree.Target(i).Node().string());
    }
    // A hang-up and a replug through the tree: a new terminal, and the entry follows it.
    tree.Target(0).HangUp();
    ASSERT_TRUE(tree.Plug(0));
    EXPECT_EQ(FindHidrawEntry(roots, tree.Target(0).Node()).Entry->Node,
              tree.Target(0).Node().string());
}

TEST(SimulatedTree, ANodeDelayedAppearsAfterItsEntry) {
    test::TempDir dir;
    TreeOptions options;
    options.Target.PluggedAtStart = false;
    options.Target.NodeDelay = 1500ms;  // long enough that the look below comes before it
    CDeviceTree tree(dir.path() / "machine", options);
    const fs::path node = tree.Dev() / "hidraw7";

    ASSERT_TRUE(tree.Plug(0));
    EXPECT_TRUE(fs::exists(tree.Sysfs() / "class" / "hidraw" / "hidraw7" / "dev"));
    EXPECT_FALSE(fs::exists(node)) << "the node comes after the entry";
    EXPECT_TRUE(Eventually([&] { return fs::exists(node); }));
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
}

// bravik-sim as a separate process with its stdin and stdout in pipes.
class CSimProcess {
public:
    explicit CSimProcess(const std::vector<std::string>& args)
        : m_process(
              BRAVIK_SIM, args,
              {.In = test::Stream::Pipe, .Out = test::Stream::Pipe, .Err = test::Stream::Inherit}) {
    }
    // SIGTERM, so that the simulator removes its tree as it does for Ctrl-C.
    ~CSimProcess() {
        m_process.Signal(SIGTERM);
        m_process.Wait(std::chrono::seconds(30));
    }
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    void Send(const std::string& line) {
        const std::string text = line + '\n';
        // ASSERT_EQ needs a function returning void and leaves only Send when it fails; the
        // calling test goes on.
        ASSERT_EQ(::write(m_process.Stdin(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }
    // Reads lines up to the first that starts with `prefix` and returns it; empty after a
    // generous timeout or at the end of the output. Everything read is kept in Output().
    std::string WaitFor(const std::string& prefix) {
        // With no output, 300 polls of 100 ms make about 30 seconds. Each round drains the
        // buffered lines before it polls, so a line that came with an earlier chunk is found
        // without waiting.
        for (int rounds = 0; rounds < 300; ++rounds) {
            for (std::size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                m_output += line + '\n';
                // Lines passed over on the way are gone for later calls, so a test must wait for
                // lines in the order they are printed. What follows the match stays in m_buffer.
                // The prefix is tested at the start of the line, so "plugged" does not match
                // "unplugged hidraw12".
                if (line.starts_with(prefix)) return line;
            }
            pollfd p{m_process.Stdout(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[1024];
            const ssize_t n = ::read(m_process.Stdout(), chunk, sizeof chunk);
            if (n <= 0) break;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return {};
    }
    int Wait() {
        const test::ChildEnd end = m_process.Wait();
        // A child ended by a signal has no exit status and gives -1, so it can't pass for a normal
        // exit.
        return WIFEXITED(end.Status) ? WEXITSTATUS(end.Status) : -1;
    }
    const std::string& Output() const { return m_output; }

private:
    test::CChildProcess m_process;
    std::string m_buffer, m_output;
};

TEST(SimulatorProcess, PlugAndUnplugFromStdin) {
    test::TempDir dir;
    const fs::path machine = dir.path() / "machine";
    // The second target is plugged in far later, so it starts absent.
    CSimProcess sim({"--root", machine.string(), "--targets", "2", "--plug-at", "600:1"});
    ASSERT_FALSE(sim.WaitFor("# waiting").empty()) << sim.Output();
    const fs::path hidraw = machine / "sys/class/hidraw";
    EXPECT_TRUE(fs::exists(hidraw / "hidraw7"));
    EXPECT_FALSE(fs::exists(hidraw / "hidraw12"));

    sim.Send("plug hidraw12");
    // The answer marks the command as carried out; looking at the tree right after Send would race
    // with the simulator.
    EXPECT_EQ(sim.WaitFor("plugged"), "plugged hidraw12 at " + (machine / "dev/hidraw12").string());
    EXPECT_TRUE(fs::exists(hidraw / "hidraw12"));
    const int fd = ::open((machine / "dev/hidraw12").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0);

    sim.Send("unplug 1");
    EXPECT_EQ(sim.WaitFor("unplugged"), "unplugged hidraw12");
    EXPECT_FALSE(fs::exists(hidraw / "hidraw12"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(machine / "dev/hidraw12")));
    const auto command = CommandReport(65);
    EXPECT_EQ(::write(fd, command.data(), command.size()), -1);
    ::close(fd);

    sim.Send("quit");
    EXPECT_EQ(sim.Wait(), 0) << sim.Output();
    // These folders must be gone after quit alone, before the destructor sends its SIGTERM.
    EXPECT_FALSE(fs::exists(machine / "sys"));
    EXPECT_FALSE(fs::exists(machine / "dev"));
}

TEST(SimulatorProcess, PlugsAndUnplugsOnSchedule) {
    test::TempDir dir;
    const fs::path machine = dir.path() / "machine";
    CSimProcess sim({"--root", machine.string(), "--report-lengths", "65,9", "--plug-at",
                     "0.2:hidraw12", "--unplug-at", "0.4"});
    // A target with a plug time starts absent, and its start-up line says so.
    EXPECT_NE(sim.WaitFor("# hidraw12").find("unplugged"), std::string::npos) << sim.Output();
    EXPECT_EQ(sim.WaitFor("plugged"), "plugged hidraw12 at " + (machine / "dev/hidraw12").string());
    // The --unplug-at time names no target and so applies to both, hidraw7 first.
    EXPECT_EQ(sim.WaitFor("unplugged"), "unplugged hidraw7");
    EXPECT_EQ(sim.WaitFor("unplugged"), "unplugged hidraw12");
    sim.Send("quit");
    EXPECT_EQ(sim.Wait(), 0) << sim.Output();
}

TEST(SimulatorProcess, OnceWaitsForATransferUnderWayOnAnotherTarget) {
    test::TempDir dir;
    const fs::path machine = dir.path() / "machine";
    // Target 1 stops reading after the command report, so its transfer stays under way.
    CSimProcess sim({"--root", machine.string(), "--targets", "2", "--once", "--stall-at", "0:1",
                     "--stall-timeout-ms", "1000"});
    ASSERT_FALSE(sim.WaitFor("# waiting").empty()) << sim.Output();
    const auto command = CommandReport(65);
    // Target 1 comes first, so that its transfer has most likely begun when target 0's ends;
    // otherwise --once might find nothing left to wait for.
    for (const char* node : {"dev/hidraw12", "dev/hidraw7"}) {
        const int fd = ::open((machine / node).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, command.data(), command.size()), 65);
        ::close(fd);
    }
    // Target 0's transfer ends by silence; the simulator keeps serving target 1.
    EXPECT_FALSE(sim.WaitFor("target 0 ").empty()) << sim.Output();
    // Silence does not end a stalled transfer, so it takes the unplug to end target 1's.
    sim.Send("unplug 1");
    EXPECT_EQ(sim.WaitFor("unplugged"), "unplugged hidraw12") << sim.Output();
    EXPECT_NE(sim.WaitFor("target 1 ").find("stopped reading before data report 0"),
              std::string::npos)
        << sim.Output();
    // No quit is sent: with --once the simulator ends by itself after the last transfer.
    EXPECT_EQ(sim.Wait(), 1) << "neither transfer was complete";
}

}  // namespace
}  // namespace bravik::sim
