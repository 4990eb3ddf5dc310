// The simulator's protocol checker on made-up byte streams and times, and its descriptors as the
// Linux backend's parser reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "device/linux/report_descriptor.h"
#include "download/protocol.h"
#include "tools/simulator/report_checker.h"
#include "tools/simulator/report_descriptor_builder.h"

namespace bravik::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A report of `length` bytes carrying `payload` (8 bytes) after its ID; the protocol's layouts
// need room for both, and a shorter length would write past the end.
Bytes Report(std::uint16_t length, const std::uint8_t* payload) {
    if (length < MIN_REPORT_LENGTH) throw std::invalid_argument("a report needs 9 bytes");
    Bytes r(length, 0);
    std::copy_n(payload, REPORT_PAYLOAD, r.begin() + 1);
    return r;
}
Bytes Report(std::uint16_t length, const char* payload) {
    return Report(length, reinterpret_cast<const std::uint8_t*>(payload));
}

// A host writing one transfer at chosen times, fed to a checker in chunks of `chunk` bytes.
struct Host {
    std::uint16_t length = 65;
    Clock::duration tolerance = 50ms;
    std::optional<std::uint32_t> stopAt;
    std::size_t chunk = 7;  // reports split across reads
    // The pause after the command, after data report 0, and after each further report.
    Clock::duration afterCommand = 100ms, afterFirst = 300ms, afterData = 1ms;
    // A reading stall: data report `lateReport` arrives `lateBy` late, and every report written
    // meanwhile arrives with it in one burst.
    std::uint32_t lateReport = 0;
    Clock::duration lateBy{};
    // The host falls silent before data report `silentBefore` (0: never) for longer than the
    // reader's stall timeout, as a host starved on a loaded machine may: the reader ends the
    // transfer there, and the host then goes on.
    std::uint32_t silentBefore = 0;

    std::vector<TransferReport> Run(CReportChecker& checker, const FirmwareImage& image) const {
        Clock::time_point t{};
        auto feed = [&](const Bytes& r, Clock::time_point at) {
            for (std::size_t i = 0; i < r.size(); i += chunk)
                if (!checker.Feed({r.data() + i, std::min(chunk, r.size() - i)}, at)) return false;
            return true;
        };
        if (!feed(Report(length, "DOWNLOAD"), t)) return checker.TakeFinished();
        t += afterCommand;
        Clock::time_point stallEnd{};
        for (std::uint32_t k = 0; k < DATA_REPORT_COUNT; ++k) {
            const Bytes r = Report(length, image.data() + REPORT_PAYLOAD * k);
            if (k == lateReport) stallEnd = t + lateBy;
            if (k != 0 && k == silentBefore) {
                checker.EndTransfer("stalled");
                t += 3s;
            }
            if (!feed(r, std::max(t, stallEnd))) break;
            t += k == 0 ? afterFirst : afterData;
        }
        return checker.TakeFinished();
    }
    std::vector<TransferReport> Run(const FirmwareImage& image) const {
        CReportChecker checker(length, tolerance, stopAt);
        return Run(checker, image);
    }
};

FirmwareImage Pattern() {
    FirmwareImage image;
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return image;
}

TEST(ReportChecker, RebuildsACorrectTransfer) {
    for (const std::uint16_t length : {9, 65}) {
        Host host;
        host.length = length;
        const auto transfers = host.Run(Pattern());
        ASSERT_EQ(transfers.size(), 1u);
        const TransferReport& t = transfers[0];
        EXPECT_TRUE(t.Valid()) << FormatSummary(t);
        EXPECT_EQ(t.DataReports, 2048u);
        EXPECT_EQ(t.Image, Pattern());
        EXPECT_EQ(t.AfterCommand.Shortest, 100ms);
        EXPECT_EQ(t.AfterFirstData.Shortest, 300ms);
        EXPECT_EQ(t.AfterData.Count, 2046u);
        EXPECT_EQ(t.TotalTime, 100ms + 300ms + 2046ms);
        EXPECT_NE(FormatSummary(t).find("image checksum:              " +
                                        FormatChecksum(ImageChecksum(Pattern()))),
                  std::string::npos);
    }
}

TEST(ReportChecker, ForgivesALateReadButNotAShortPause) {
    struct Case {
        const char* what;
        Clock::duration afterCommand, afterFirst, afterData, lateBy;
        bool pausesOk;
    };
    const Case cases[] = {
        {"reading stalled 45 ms, then a burst", 100ms, 300ms, 1ms, 45ms, true},
        {"no pauses after data reports", 100ms, 300ms, 0ms, 0ms, false},
        {"data pauses of 0.8 ms", 100ms, 300ms, 800us, 0ms, false},
        {"command pause 40 ms", 40ms, 300ms, 1ms, 0ms, false},
        {"first data pause 240 ms", 100ms, 240ms, 1ms, 0ms, false},
        {"command pause 60 ms, within the margin", 60ms, 300ms, 1ms, 0ms, true},
    };
    for (const Case& c : cases) {
        Host host;
        host.afterCommand = c.afterCommand;
        host.afterFirst = c.afterFirst;
        host.afterData = c.afterData;
        host.lateReport = 500;
        host.lateBy = c.lateBy;
        const auto transfers = host.Run(Pattern());
        ASSERT_EQ(transfers.size(), 1u) << c.what;
        EXPECT_EQ(transfers[0].PauseViolationCount == 0, c.pausesOk) << c.what << '\n'
                                                                     << FormatSummary(transfers[0]);
        // The sum the end-to-end tests check gives the same verdicts.
        EXPECT_EQ(transfers[0].SpanOfPauses() + 50ms >= 2446ms, c.pausesOk) << c.what;
        EXPECT_TRUE(transfers[0].LayoutValid()) << c.what;
        EXPECT_TRUE(transfers[0].Complete) << c.what;
        EXPECT_EQ(transfers[0].Image, Pattern()) << c.what;
    }
}

TEST(ReportChecker, FlagsLayoutFaults) {
    CReportChecker checker(65, 50ms);
    Clock::time_point t{};
    Bytes wrongFirst = Report(65, "UPLOAD!!");
    checker.Feed(wrongFirst, t);
    checker.EndTransfer("stopped");
    auto transfers = checker.TakeFinished();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_FALSE(transfers[0].CommandSeen);
    EXPECT_FALSE(transfers[0].Valid());
    EXPECT_EQ(transfers[0].EndReason, "stopped");

    Bytes command = Report(65, "DOWNLOAD");
    command[64] = 1;  // padding not zero
    checker.Feed(command, t);
    Bytes data = Report(65, "abcdefgh");
    data[0] = 2;  // report ID not zero
    checker.Feed(data, t + 100ms);
    checker.Feed({data.data(), 30}, t + 400ms);  // a report cut short
    checker.EndTransfer("stalled");
    transfers = checker.TakeFinished();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].ViolationCount, 3u) << FormatSummary(transfers[0]);
    EXPECT_EQ(transfers[0].DataReports, 1u);
    EXPECT_FALSE(checker.InTransfer());
}

TEST(ReportChecker, HangsUpWhenTheChosenReportArrives) {
    Host host;
    host.stopAt = 100;
    const auto transfers = host.Run(Pattern());
    ASSERT_EQ(transfers.size(), 1u);
    const TransferReport& t = transfers[0];
    EXPECT_EQ(t.DataReports, 100u);
    EXPECT_FALSE(t.Complete);
    EXPECT_EQ(t.EndReason, "hung up at data report 100");
    EXPECT_TRUE(std::equal(t.Image.begin(), t.Image.begin() + 800, Pattern().begin()));
    EXPECT_TRUE(
        std::all_of(t.Image.begin() + 800, t.Image.end(), [](auto b) { return b == 0xFF; }));
}

TEST(ReportChecker, HangsUpAtTheChosenReportOfADownloadThatASilenceSplit) {
    Host host;
    host.stopAt = 100;
    host.silentBefore = 50;
    CReportChecker checker(host.length, host.tolerance, host.stopAt);
    const auto transfers = host.Run(checker, Pattern());
    ASSERT_EQ(transfers.size(), 2u) << "the device must go away although the host went on";
    EXPECT_EQ(transfers[0].EndReason, "stalled");
    EXPECT_EQ(transfers[0].DataReports, 50u);
    EXPECT_EQ(transfers[1].EndReason, "hung up at data report 100");
    EXPECT_EQ(transfers[1].DataReports, 50u) << "reports 50 to 99";

    // Once the device went away, the next download counts from its own command report.
    host.silentBefore = 0;
    const auto again = host.Run(checker, Pattern());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].EndReason, "hung up at data report 100");
    EXPECT_EQ(again[0].DataReports, 100u);
}

TEST(ReportChecker, TwoTransfersInOneStream) {
    CReportChecker checker(9, 50ms);
    Host host;
    host.length = 9;
    host.Run(checker, Pattern());
    FirmwareImage erased;
    erased.fill(0xFF);
    const auto second = host.Run(checker, erased);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].Image, erased);
}

TEST(SimulatedDescriptors, GiveTheChosenOutputLength) {
    for (const std::uint16_t length : {9, 65, 300, 4096}) {
        for (const bool ids : {false, true}) {
            const auto summary = ParseReportDescriptor(BuildTargetDescriptor(length, ids));
            EXPECT_EQ(summary.OutputReportByteLength, length) << length << ' ' << ids;
            EXPECT_EQ(summary.UsesReportIds, ids);
            EXPECT_TRUE(summary.WellFormed);
        }
    }
    EXPECT_EQ(ParseReportDescriptor(BuildKeyboardDescriptor()).OutputReportByteLength, 2);
    EXPECT_EQ(ParseReportDescriptor(BuildMouseDescriptor()).OutputReportByteLength, 0);
}

}  // namespace
}  // namespace bravik::sim
