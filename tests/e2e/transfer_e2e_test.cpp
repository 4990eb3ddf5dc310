// Whole transfers from CDownloader through the real Linux hidraw backend and the real pauses into
// the simulated device, which checks every report and rebuilds the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "device/linux/hidraw_platform.h"
#include "download/downloader.h"
#include "download/protocol.h"
#include "image/hex_reader.h"
#include "support/simulated_machine.h"

namespace bravik::sim {
namespace {

using namespace std::chrono_literals;

// Records spread over the image, the last one running past its end.
const char kHex[] =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":0803200011223344556677888C\n"
    ":10200000DEADBEEFCAFEBABE0011223344556677A4\n"
    ":043FFE00A1B2C3D4F6\n"
    ":00000001FF\n";

using Simulation = test::CSimulatedMachine;
std::string HexFile(const Simulation& simulation) {
    return simulation.WriteFile("firmware.hex", kHex);
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Every report laid out right, and the pauses at least nominal as a whole. A pty passes reports
// on through a kernel worker that a loaded machine (parallel tests, sanitizers) can hold back for
// hundreds of milliseconds, so single gaps prove little; their sum does, since a late read takes
// from one gap what it adds to the one before. Skipping the 100 ms pause, the 300 ms pause or the
// 1 ms pauses, or shortening the 1 ms pauses by 3 %, all fall below it. The exact pause sequence
// is pinned by the download tests.
void ExpectLayoutAndPauses(const TransferReport& t) {
    EXPECT_TRUE(t.LayoutValid()) << FormatSummary(t);
    EXPECT_GE(t.SpanOfPauses() + 50ms, 2446ms) << FormatSummary(t);
}

TEST(Transfer, ImageArrivesByteExact) {
    TreeOptions options;
    options.Target.ReportLength = 65;
    Simulation sim(options);
    CDownloader downloader;
    downloader.SetImage(ReadHexFile(HexFile(sim)));
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.IsDeviceOpen());
    EXPECT_EQ(downloader.GetOutputReportLength(), 65u);
    EXPECT_TRUE(downloader.Download());
    EXPECT_EQ(downloader.GetProgress(), 10000);

    const auto [target, t] = sim.NextTransfer();
    EXPECT_EQ(target, 0u);
    EXPECT_EQ(t.DataReports, 2048u);
    EXPECT_EQ(t.Image, downloader.GetImage());
    EXPECT_EQ(ImageChecksum(t.Image), downloader.GetChecksum());
    ExpectLayoutAndPauses(t);
}

TEST(Transfer, TwoTargetsShortReportsAndIndexZero) {
    // L = 9 with numbered reports; an unopenable target comes first, a second target last.
    TreeOptions options;
    options.Target.ReportLength = 9;
    options.ReportIds = true;
    options.UnopenableTarget = true;
    options.SecondTarget = true;
    Simulation sim(options);
    CDownloader downloader;
    downloader.SetImage(ReadHexFile(HexFile(sim)));
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.IsDeviceOpen());
    EXPECT_EQ(downloader.GetOutputReportLength(), 9u);
    EXPECT_TRUE(downloader.Download());

    const auto [target, t] = sim.NextTransfer();
    EXPECT_EQ(target, 0u) << "hidraw7 before hidraw12: numeric order";
    EXPECT_EQ(t.Image, downloader.GetImage());
    ExpectLayoutAndPauses(t);
    EXPECT_FALSE(sim.Tree().WaitForTransfer(0s)) << "the second target received nothing";
}

TEST(Transfer, CommandReportRefusedByAnUnpluggedDevice) {
    Simulation sim(TreeOptions{});
    CDownloader downloader;
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.IsDeviceOpen());
    sim.Tree().Target(0).HangUp();  // unplugged between the search and the transfer

    EXPECT_FALSE(downloader.Download());
    EXPECT_EQ(downloader.GetProgress(), 0);
    EXPECT_FALSE(sim.Tree().WaitForTransfer(0s)) << "nothing reached the device";

    sim.Tree().Target(0).Replug();
    downloader.OpenDevice();
    EXPECT_TRUE(downloader.IsDeviceOpen());
}

TEST(Transfer, UnpluggedAtDataReport100) {
    TreeOptions options;
    options.Target.HangUpAt = 100;
    Simulation sim(options);
    CDownloader downloader;
    downloader.SetImage(ReadHexFile(HexFile(sim)));
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.IsDeviceOpen());
    EXPECT_FALSE(downloader.Download());
    // The host learns of the hang-up at its next write; it says after which report it stopped.
    const TransferFailure& failure = downloader.GetTransferFailure();
    EXPECT_EQ(failure.Kind, TransferFailureKind::WriteFailed);
    EXPECT_GE(failure.DataReportsWritten, 100u);
    EXPECT_EQ(downloader.GetProgress(), ProgressAfterReport(failure.DataReportsWritten - 1));

    const auto [target, t] = sim.NextTransfer();
    EXPECT_EQ(t.EndReason, "hung up at data report 100");
    EXPECT_TRUE(t.CommandSeen);
    EXPECT_EQ(t.DataReports, 100u) << "reports 0 to 99";
    EXPECT_EQ(t.ViolationCount, t.PauseViolationCount) << FormatSummary(t);
    EXPECT_TRUE(std::equal(t.Image.begin(), t.Image.begin() + 800, downloader.GetImage().begin()));

    // The device comes back; the next search releases the dead handle and finds it again.
    EXPECT_TRUE(downloader.IsDeviceOpen()) << "a failed transfer leaves the handle held";
    sim.Tree().Target(0).Replug();
    const std::size_t before = OpenDescriptors();
    downloader.OpenDevice();
    EXPECT_TRUE(downloader.IsDeviceOpen());
    EXPECT_EQ(OpenDescriptors(), before) << "one handle released, one opened";
}

}  // namespace
}  // namespace bravik::sim

namespace bravik::sim {
namespace {

TEST(Transfer, ATargetThatStopsReadingFailsTheTransferInsteadOfHanging) {
    TreeOptions options;
    options.Target.StallAt = 10;
    Simulation sim(options);
    // The real backend with a short write timeout, so that the test need not wait 5 s.
    CHidrawPlatform platform(HidrawRoots{sim.Tree().Sysfs(), sim.Tree().Dev()}, RealSystemCalls(),
                             std::chrono::milliseconds(300));
    CDownloader downloader(platform);
    downloader.SetImage(ReadHexFile(HexFile(sim)));
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.IsDeviceOpen());
    EXPECT_FALSE(downloader.Download());
    const TransferFailure& failure = downloader.GetTransferFailure();
    EXPECT_EQ(failure.Kind, TransferFailureKind::TimedOut);
    // The terminal's buffer takes some reports after the target stopped reading.
    EXPECT_GE(failure.DataReportsWritten, 10u);
    EXPECT_LT(failure.DataReportsWritten, DATA_REPORT_COUNT);
    EXPECT_LT(downloader.GetProgress(), PROGRESS_DONE);
    downloader.CloseDevice();
}

}  // namespace
}  // namespace bravik::sim
