// CDownloader's device side over a scripted HID platform and a pause that only records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "download/downloader.h"
#include "download/protocol.h"
#include "image/hex_reader.h"
#include "support/fake_hid_platform.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using test::CFakeHidPlatform;
using test::Dev;

// Returns at once, so a transfer that asks for 2447 ms of waiting runs without any. Since a pause
// follows each report that was written, the number of entries also tells how far a transfer got.
class CRecordingPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds length) override { m_pauses.push_back(length); }
    std::vector<std::chrono::milliseconds> m_pauses;
};

const test::FakeInterface kTarget = Dev(VID_TARGET, PID_TARGET, 65);
// Its 20-byte output report would be long enough for a transfer, so only the vendor and product
// IDs can rule this device out.
const test::FakeInterface kOther = Dev(0x046D, 0xC52B, 20);

// A downloader over one fake platform, its image filled with a pattern unless `erased`.
struct Rig {
    // The members are built in the order they are declared, not in the order of this list. The
    // downloader works on the rig's platform and pause, so it must stay declared after both, and
    // it is then also destroyed before them.
    explicit Rig(std::vector<test::FakeInterface> interfaces, bool erased = false)
        : platform(std::move(interfaces)), downloader(platform, pause) {
        // With `erased` set, SetImage is never called and the downloader keeps the image it starts
        // with, which is 0xFF throughout.
        if (!erased) {
            std::string hex;
            // One record per 16 bytes would be slow to write; 4 records spread over the image
            // are enough to tell report addresses apart.
            hex += ":0400000001020304F2\n";  // 01 02 03 04 at 0x0000
            hex += ":04032000A1A2A3A449\n";  // A1..A4 at 0x0320: data report 100
            // The image ends at 0x4000, so only 0x3FFE and 0x3FFF are inside it. They are bytes 6
            // and 7 of data report 2047, which starts at 2047 * 8 = 0x3FF8.
            hex += ":043FFE001122334415\n";  // 11 22 33 44 at 0x3FFE (last two dropped)
            hex += ":00000001FF\n";
            downloader.SetImage(ReadHexFile(dir.Write("pattern.hex", hex)));
        }
    }
    test::TempDir dir;
    CFakeHidPlatform platform;
    CRecordingPause pause;
    CDownloader downloader;
};

// Builds the expected data report `k`: a zero report ID byte, the 8 image bytes from offset 8 * k,
// then zeros up to `length`. For k = 100 the bytes come from offset 800, which is 0x0320. `length`
// must be at least 9 and `k` at most 2047, or the copy leaves its buffers.
Bytes DataReport(const FirmwareImage& image, std::uint32_t k, std::size_t length) {
    Bytes report(length, 0);
    std::copy_n(image.begin() + std::size_t{8} * k, 8, report.begin() + 1);
    return report;
}

// Nine bytes is the shortest report that holds the ID byte and 8 data bytes, so it has no padding;
// 65 leaves 56 bytes that must be zero. The other device comes first in the list, so opening
// whatever is at index 0 would fail here.
TEST(DownloadReports, ExactLayoutsForLength9And65) {
    for (const std::uint16_t length : {9, 65}) {
        SCOPED_TRACE(length);
        Rig rig({kOther, Dev(VID_TARGET, PID_TARGET, length)});
        rig.downloader.OpenDevice();
        ASSERT_TRUE(rig.downloader.IsDeviceOpen());
        ASSERT_TRUE(rig.downloader.Download());
        const auto writes = rig.platform.Written();
        ASSERT_EQ(writes.size(), 1u + 2048u);

        // The command has the same shape as a data report: a zero report ID and 8 bytes, padded
        // with zeros to the device's full report length.
        Bytes command{0x00, 0x44, 0x4F, 0x57, 0x4E, 0x4C, 0x4F, 0x41, 0x44};
        command.resize(length, 0x00);
        EXPECT_EQ(writes[0], command);
        const FirmwareImage& image = rig.downloader.GetImage();
        for (std::uint32_t k = 0; k < 2048; ++k)
            ASSERT_EQ(writes[1 + k], DataReport(image, k, length)) << "data report " << k;
        EXPECT_EQ(writes[1], (DataReport(image, 0, length)));
        // These four checks use literal bytes because the loop above takes its expected values
        // from the same image and would not notice an image loaded wrongly. Index 0 is the report
        // ID, so image byte n of a report is at index n + 1: bytes 6 and 7 of the last report are
        // at 7 and 8.
        EXPECT_EQ(writes[1][1], 0x01);
        EXPECT_EQ(writes[1 + 100][1], 0xA1);
        EXPECT_EQ(writes[1 + 2047][7], 0x11);
        EXPECT_EQ(writes[1 + 2047][8], 0x22);
        EXPECT_EQ(rig.downloader.GetProgress(), 10000);
    }
}

// Blocks that hold nothing but 0xFF must not be skipped. A data report carries no address, so the
// position of a report in the sequence is all that places its bytes, and leaving one out would
// shift the rest.
TEST(DownloadReports, ErasedImageStillSendsEveryReport) {
    Rig rig({kTarget}, /*erased=*/true);
    rig.downloader.OpenDevice();
    ASSERT_TRUE(rig.downloader.Download());
    const auto writes = rig.platform.Written();
    ASSERT_EQ(writes.size(), 2049u);
    Bytes erased(65, 0x00);
    std::fill_n(erased.begin() + 1, 8, 0xFF);
    for (std::size_t i = 1; i < writes.size(); ++i) ASSERT_EQ(writes[i], erased) << i;
}

// The 100 ms follow the command, the 300 ms follow data report 0, and the other 2047 data reports
// get 1 ms each: 100 + 300 + 2047 = 2447.
TEST(DownloadReports, PausesAre100Then300ThenOneMillisecondEach) {
    Rig rig({kTarget});
    rig.downloader.OpenDevice();
    ASSERT_TRUE(rig.downloader.Download());
    const auto& pauses = rig.pause.m_pauses;
    ASSERT_EQ(pauses.size(), 2049u);
    EXPECT_EQ(pauses[0], 100ms);
    EXPECT_EQ(pauses[1], 300ms);
    EXPECT_TRUE(std::all_of(pauses.begin() + 2, pauses.end(), [](auto p) { return p == 1ms; }));
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0ms), 2447ms);
}

// Progress runs to 10000 and after data report k is k * 10000 / 2048 rounded down, so k = 99 gives
// 990000 / 2048 = 483. It counts k and not k + 1, which is why the last report gives 9995 and
// 10000 appears only once the transfer is complete.
TEST(DownloadProgress, FollowsTheTableAndTrailsByOneReport) {
    const std::pair<std::uint32_t, std::int32_t> table[] = {
        {0, 0},       {1, 4},       {2, 9},       {3, 14},      {99, 483},   {205, 1000},
        {1023, 4995}, {1024, 5000}, {1536, 7500}, {2046, 9990}, {2047, 9995}};
    for (const auto& [k, progress] : table) EXPECT_EQ(ProgressAfterReport(k), progress) << k;

    // The values a watching thread sees: read at each pause, i.e. right after each report.
    class CProgressPause final : public CPause {
    public:
        explicit CProgressPause(const CDownloader*& d) : m_downloader(d) {}
        void Pause(std::chrono::milliseconds) override {
            m_seen.push_back(m_downloader->GetProgress());
        }
        // A reference to the caller's pointer, because the pause must exist before the downloader
        // that takes it. The pointer is filled in afterwards and must be set before Download makes
        // the first pause.
        const CDownloader*& m_downloader;
        std::vector<std::int32_t> m_seen;
    };
    const CDownloader* watched = nullptr;
    CProgressPause pause(watched);
    CFakeHidPlatform platform({kTarget});
    CDownloader downloader(platform, pause);
    watched = &downloader;
    downloader.OpenDevice();
    ASSERT_TRUE(downloader.Download());
    ASSERT_EQ(pause.m_seen.size(), 2049u);
    EXPECT_EQ(pause.m_seen[0], 0);  // after the command report
    for (const auto& [k, progress] : table) EXPECT_EQ(pause.m_seen[1 + k], progress) << k;
    EXPECT_TRUE(std::is_sorted(pause.m_seen.begin(), pause.m_seen.end()));
    EXPECT_EQ(downloader.GetProgress(), 10000);
}

// Attempts count from 0 and include the refused one: the command, data reports 0 to 99 and the
// refusal make 102. Written holds just the 101 reports that went through.
TEST(DownloadFailure, RefusedDataReportStopsTheTransfer) {
    // Write 0 is the command report, so data report 100 is write 101.
    Rig rig({kTarget});
    rig.platform.FailWritesFrom(101);
    rig.downloader.OpenDevice();
    EXPECT_FALSE(rig.downloader.Download());
    const auto writes = rig.platform.Written();
    ASSERT_EQ(writes.size(), 1u + 100u);  // command and data reports 0..99
    EXPECT_EQ(writes.back(), DataReport(rig.downloader.GetImage(), 99, 65));
    EXPECT_EQ(rig.platform.WriteAttempts(), 102) << "no report after the refused one";
    EXPECT_EQ(rig.pause.m_pauses.size(), 1u + 100u) << "no pause after the refused report";
    EXPECT_EQ(rig.downloader.GetProgress(), 483) << "stays where the transfer stopped";
    EXPECT_TRUE(rig.downloader.IsDeviceOpen()) << "stays open until the next OpenDevice";
}

// The hook runs during the attempt, before the downloader learns the result. Seeing 483 there
// shows that progress moves only after a write has succeeded; moving it beforehand would already
// give 100 * 10000 / 2048 = 488.
TEST(DownloadFailure, ProgressIs483WhenDataReport100IsRefused) {
    // Read the counter inside the refused write itself.
    CFakeHidPlatform platform({Dev(VID_TARGET, PID_TARGET, 9)});
    CRecordingPause pause;
    CDownloader downloader(platform, pause);
    std::int32_t progressAtRefusal = -1;
    platform.FailWritesFrom(101);
    platform.OnWrite([&](int attempt) {
        if (attempt == 101) progressAtRefusal = downloader.GetProgress();
    });
    downloader.OpenDevice();
    EXPECT_FALSE(downloader.Download());
    EXPECT_EQ(progressAtRefusal, 483);
    EXPECT_EQ(downloader.GetProgress(), 483);
}

TEST(DownloadFailure, RefusedCommandReportSendsNothingElse) {
    Rig rig({kTarget});
    rig.platform.FailWritesFrom(0);
    rig.downloader.OpenDevice();
    EXPECT_FALSE(rig.downloader.Download());
    EXPECT_TRUE(rig.platform.Written().empty());
    EXPECT_EQ(rig.platform.WriteAttempts(), 1);
    EXPECT_TRUE(rig.pause.m_pauses.empty());
    EXPECT_EQ(rig.downloader.GetProgress(), 0);
}

// One device differs in its IDs altogether, the other has the right vendor but the wrong product,
// so both IDs must match.
TEST(DownloadFailure, NothingHappensWithoutAFoundDevice) {
    // Only near misses present: no target is found.
    Rig rig({kOther, Dev(VID_TARGET, 0x0001, 65)});
    EXPECT_FALSE(rig.downloader.OpenDevice());
    EXPECT_FALSE(rig.downloader.IsDeviceOpen());
    EXPECT_FALSE(rig.downloader.Download());
    EXPECT_EQ(rig.platform.WriteAttempts(), 0);
    EXPECT_TRUE(rig.pause.m_pauses.empty());
    EXPECT_EQ(rig.downloader.GetProgress(), 0);

    // Progress keeps the value of the last transfer when the device has gone since.
    Rig moved({kTarget});
    moved.downloader.OpenDevice();
    moved.platform.FailWritesFrom(101);
    EXPECT_FALSE(moved.downloader.Download());
    ASSERT_EQ(moved.downloader.GetProgress(), 483);
    // The device vanishes after a failed transfer. With no device found, Download returns before
    // it touches the counter, so the 483 of the earlier transfer is still there and not a 0 from a
    // new start.
    moved.platform.SetInterfaces({});
    moved.downloader.OpenDevice();
    EXPECT_FALSE(moved.downloader.IsDeviceOpen());
    const int attempts = moved.platform.WriteAttempts();
    EXPECT_FALSE(moved.downloader.Download());
    EXPECT_EQ(moved.platform.WriteAttempts(), attempts);
    EXPECT_EQ(moved.downloader.GetProgress(), 483);
}

TEST(DownloadFailure, AfterCloseDeviceFailsAtTheCommandReport) {
    Rig rig({kTarget});
    rig.downloader.OpenDevice();
    rig.downloader.CloseDevice();
    EXPECT_TRUE(rig.platform.OpenHandles().empty());
    EXPECT_FALSE(rig.downloader.Download());
    // The device layer refuses the write before it reaches the platform.
    EXPECT_EQ(rig.platform.WriteAttempts(), 0);
    EXPECT_TRUE(rig.pause.m_pauses.empty());
    EXPECT_EQ(rig.downloader.GetProgress(), 0) << "started, then stopped at the command report";
}

// All three lengths are below the 9 bytes a report needs. Opening still succeeds, as the length
// plays no part in finding the target; Download is what refuses, before it writes anything.
TEST(DownloadFailure, ShortOutputReportIsRefused) {
    for (const std::uint16_t length : {0, 1, 8}) {
        SCOPED_TRACE(length);
        Rig rig({Dev(VID_TARGET, PID_TARGET, length)});
        rig.downloader.OpenDevice();
        ASSERT_TRUE(rig.downloader.IsDeviceOpen());
        EXPECT_FALSE(rig.downloader.Download());
        EXPECT_EQ(rig.platform.WriteAttempts(), 0);
        EXPECT_TRUE(rig.pause.m_pauses.empty());
    }
}

TEST(OpenDevice, SecondCallReleasesTheFirstHandle) {
    Rig rig({kOther, kTarget, kTarget});
    const std::string first = std::to_string(CFakeHidPlatform::HandleOf(1));
    EXPECT_TRUE(rig.downloader.OpenDevice());
    ASSERT_TRUE(rig.downloader.IsDeviceOpen());
    EXPECT_EQ(rig.platform.OpenHandles(), std::set{CFakeHidPlatform::HandleOf(1)})
        << "index 0: the first target";
    // The handle number depends on the device's index, so both calls end with the same open handle
    // and the set alone cannot show a release. Emptying the log makes its first entry the first
    // thing the second call does.
    rig.platform.ClearLog();

    EXPECT_TRUE(rig.downloader.OpenDevice());
    ASSERT_FALSE(rig.platform.Log().empty());
    EXPECT_EQ(rig.platform.Log().front(), "close " + first) << "released before the search";
    EXPECT_EQ(rig.platform.OpenHandles(), std::set{CFakeHidPlatform::HandleOf(1)});

    rig.downloader.CloseDevice();
    EXPECT_TRUE(rig.platform.OpenHandles().empty());
    EXPECT_EQ(rig.platform.Misuses(), 0);
}

TEST(OpenDevicePath, KeepsOnlyATarget) {
    test::FakeInterface target = kTarget;
    target.port = "usb-1/input0";
    Rig rig({kOther, target, test::Unopenable(kTarget, EACCES)});

    // Another device is opened, judged and released: firmware never goes to it.
    EXPECT_FALSE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(0)));
    EXPECT_FALSE(rig.downloader.IsDeviceOpen());
    // The open itself worked and the device was turned away for its IDs, so there is no system
    // error to report. The two paths below fail in the open and do leave one.
    EXPECT_FALSE(rig.downloader.GetDevice().GetLastOpenError());
    EXPECT_FALSE(rig.downloader.Download());
    EXPECT_EQ(rig.platform.WriteAttempts(), 0);

    EXPECT_FALSE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(2)));
    EXPECT_EQ(rig.downloader.GetDevice().GetLastOpenError(), test::SystemError(EACCES));
    EXPECT_FALSE(rig.downloader.OpenDevicePath("/dev/missing"));
    EXPECT_EQ(rig.downloader.GetDevice().GetLastOpenError(), test::SystemError(ENOENT));

    ASSERT_TRUE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(1)));
    EXPECT_STREQ(rig.downloader.GetDevice().GetDevicePath(), "fake#1");
    EXPECT_EQ(rig.downloader.GetDevice().GetPort(), "usb-1/input0");
    ASSERT_TRUE(rig.downloader.Download());
    // The total covers the whole test, so it also confirms that the three rejected paths received
    // no report.
    EXPECT_EQ(rig.platform.Writes(), 1 + 2048);
    rig.downloader.CloseDevice();
    EXPECT_TRUE(rig.platform.OpenHandles().empty());
    EXPECT_EQ(rig.platform.Misuses(), 0);
}

// The OS errors of an open as the platform of this build gives them.
#ifdef _WIN32
constexpr int kDenied = 5;   // ERROR_ACCESS_DENIED
constexpr int kInUse = 32;   // ERROR_SHARING_VIOLATION
constexpr int kFailed = 31;  // ERROR_GEN_FAILURE
#else
constexpr int kDenied = EACCES;
constexpr int kInUse = EBUSY;
constexpr int kFailed = EIO;
#endif

TEST(OpenFailure, SaysWhyNoTargetCouldBeUsed) {
    test::FakeInterface locked = kTarget;
    // This device could be opened but for a lock held elsewhere. It must end up as Busy, just like
    // a device whose open fails with the in-use error.
    locked.lockedElsewhere = true;
    test::FakeInterface tooLong = kTarget;
    // The path is 300 characters long. The device layer cannot keep it, yet the failure must still
    // name it in full so that the operator can tell which device is meant.
    tooLong.path = "/dev/" + std::string(295, 'x');
    const struct {
        const char* name;
        std::vector<test::FakeInterface> interfaces;
        OpenFailureKind kind;
        std::string device;
    } cases[] = {
        {"no target", {kOther}, OpenFailureKind::NoDevice, ""},
        {"not this user's",
         {kOther, test::Unopenable(kTarget, kDenied)},
         OpenFailureKind::PermissionDenied,
         CFakeHidPlatform::PathOf(1)},
        {"held by a program",
         {test::Unopenable(kTarget, kInUse)},
         OpenFailureKind::Busy,
         CFakeHidPlatform::PathOf(0)},
        {"another writer's lock", {locked}, OpenFailureKind::Busy, CFakeHidPlatform::PathOf(0)},
        {"fails to open",
         {test::Unopenable(kTarget, kFailed)},
         OpenFailureKind::Other,
         CFakeHidPlatform::PathOf(0)},
        {"a path too long to keep", {tooLong}, OpenFailureKind::Other, tooLong.path},
    };
    for (const auto& c : cases) {
        Rig rig(c.interfaces);
        EXPECT_FALSE(rig.downloader.OpenDevice()) << c.name;
        EXPECT_FALSE(rig.downloader.IsDeviceOpen()) << c.name;
        EXPECT_EQ(rig.downloader.GetOpenFailure().Kind, c.kind) << c.name;
        EXPECT_EQ(rig.downloader.GetOpenFailure().Device, c.device) << c.name;
        EXPECT_FALSE(rig.downloader.Download()) << c.name;
        EXPECT_EQ(rig.platform.WriteAttempts(), 0) << c.name << ": nothing is sent";
        EXPECT_TRUE(rig.platform.OpenHandles().empty()) << c.name << ": nothing is kept";
    }
    // The same reasons for a path given by the operator.
    Rig rig({kOther, locked, test::Unopenable(kTarget, kFailed), tooLong});
    // The same device gives NoDevice in a search, where it is merely passed over, and NotTarget
    // here, where the operator named it.
    EXPECT_FALSE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(0)));
    EXPECT_EQ(rig.downloader.GetOpenFailure().Kind, OpenFailureKind::NotTarget);
    EXPECT_FALSE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(1)));
    EXPECT_EQ(rig.downloader.GetOpenFailure().Kind, OpenFailureKind::Busy);
    // Any other reason is the system's own text, the one the device layer gives.
    EXPECT_FALSE(rig.downloader.OpenDevicePath(CFakeHidPlatform::PathOf(2)));
    EXPECT_EQ(ExplainOpenFailure(rig.downloader.GetOpenFailure()),
              "fake#2: cannot be opened: " + SystemErrorText(test::SystemError(kFailed)) + ".");
    EXPECT_FALSE(rig.downloader.OpenDevicePath(tooLong.path));
    EXPECT_EQ(rig.downloader.GetOpenFailure().Device, tooLong.path);
    EXPECT_EQ(rig.downloader.GetOpenFailure().Detail,
              std::make_error_code(std::errc::filename_too_long).message());
    EXPECT_TRUE(rig.platform.OpenHandles().empty());
}

TEST(OpenFailure, LinesSayWhatTheOperatorCanDo) {
    EXPECT_EQ(ExplainOpenFailure({OpenFailureKind::Busy, "/dev/hidraw7", ""}),
              "/dev/hidraw7: busy: another program is writing to it.");
    EXPECT_EQ(ExplainOpenFailure({OpenFailureKind::NoDevice, "", ""}),
              "No 0E8F:310D device is connected.");
    const std::string denied = ExplainOpenFailure(
        {OpenFailureKind::PermissionDenied, "/dev/hidraw7", "Permission denied"});
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The hint is compared with what AccessHint returns, so its wording can change without
    // breaking this test.
    EXPECT_EQ(denied.rfind("/dev/hidraw7: permission denied. ", 0), 0u) << denied;
    EXPECT_NE(denied.find(AccessHint()), std::string::npos);
}

TEST(TransferFailure, SaysAfterWhichDataReportAndWhy) {
    // `failFrom` counts the command as write 0 and `dataReports` does not, hence 101 against 100.
    // The last two cases differ only in how the write fails: the kind must tell them apart while
    // the quoted part of the message stays the same.
    const struct {
        const char* name;
        int failFrom;
        bool byTimeout;
        TransferFailureKind kind;
        std::uint32_t dataReports;
        const char* says;
    } cases[] = {
        {"command refused", 0, false, TransferFailureKind::CommandRefused, 0,
         "no firmware was sent"},
        {"data report refused", 101, false, TransferFailureKind::WriteFailed, 100,
         "stopped after data report 100 of 2048, so the device now holds incomplete firmware"},
        {"device stopped taking reports", 101, true, TransferFailureKind::TimedOut, 100,
         "stopped after data report 100 of 2048, so the device now holds incomplete firmware"},
    };
    for (const auto& c : cases) {
        Rig rig({kTarget});
        rig.platform.FailWritesFrom(c.failFrom, c.byTimeout);
        rig.downloader.OpenDevice();
        EXPECT_FALSE(rig.downloader.Download()) << c.name;
        const TransferFailure& failure = rig.downloader.GetTransferFailure();
        EXPECT_EQ(failure.Kind, c.kind) << c.name;
        EXPECT_EQ(failure.DataReportsWritten, c.dataReports) << c.name;
        // The text comes from the platform, so it is only required to be there, not to have a
        // certain wording.
        EXPECT_NE(failure.Detail, "") << c.name << ": the platform's reason is kept";
        const std::string line = ExplainTransferFailure(failure);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }
}

TEST(TransferFailure, StopRequestEndsTheTransferBetweenReports) {
    Rig rig({kTarget});
    // Asked while data report 50 (write 51) is on its way: that report still goes whole.
    rig.platform.OnWrite([&](int attempt) {
        // This runs inside Download on the same thread, so RequestStop must return without waiting
        // for the transfer to end. Data reports 0 to 50 are then written, which makes 51, and
        // progress stays at 50 * 10000 / 2048 = 244.
        if (attempt == 51) rig.downloader.RequestStop();
    });
    rig.downloader.OpenDevice();
    EXPECT_FALSE(rig.downloader.Download());
    EXPECT_EQ(rig.downloader.GetTransferFailure().Kind, TransferFailureKind::Stopped);
    EXPECT_EQ(rig.downloader.GetTransferFailure().DataReportsWritten, 51u);
    EXPECT_EQ(rig.platform.Writes(), 1 + 51);
    EXPECT_EQ(rig.downloader.GetProgress(), ProgressAfterReport(50));

    // The next device opened starts without the request.
    rig.platform.OnWrite({});
    // Opening again clears the stop request; if it lingered, this transfer would end early too.
    // The failure left by the stopped transfer must also be gone once this one succeeds.
    rig.downloader.OpenDevice();
    EXPECT_TRUE(rig.downloader.Download());
    EXPECT_EQ(rig.downloader.GetTransferFailure().Kind, TransferFailureKind::None);
    EXPECT_EQ(rig.downloader.GetProgress(), 10000);
}

}  // namespace
}  // namespace bravik
