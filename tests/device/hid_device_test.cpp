// The interface search of CHidDevice over a scripted platform: which positions are asked, which
// handles are examined, kept and released, and in which order.
#include "device/hid_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "device/fake_hid_platform.h"

namespace bravik::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::uint16_t VID = 0x0E8F;
constexpr std::uint16_t PID = 0x310D;
constexpr auto H = CFakeHidPlatform::HandleOf;

FakeInterface Other() { return Dev(0x046D, 0xC52B, 8); }
FakeInterface Unopenable(FakeInterface item) {
    item.kind = FakeInterface::Unopenable;
    return item;
}
FakeInterface DetailFails() { return {FakeInterface::DetailFails, {}, {}, {}}; }

// The calls one opened interface gets when it is examined and released.
std::vector<std::string> Examined(std::uint32_t position) {
    const std::string h = std::to_string(H(position));
    return {"open " + std::to_string(position), "attributes " + h, "caps " + h, "close " + h};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(HidDeviceSearch, SecondOfTwoMatchesIsKeptForIndexOne) {
    CFakeHidPlatform platform({Dev(VID, PID, 9), Other(), Dev(VID, PID, 65), Dev(VID, PID)});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 1));

    const std::string kept = std::to_string(H(2));
    EXPECT_THAT(platform.log,
                ElementsAreArray(Concat(
                    {Examined(0), Examined(1), {"open 2", "attributes " + kept, "caps " + kept}})));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetOutputReportLength(), 65u);
    EXPECT_STREQ(device.GetDevicePath(), "fake#2");
    // The search passes the whole path buffer and no extra flags.
    EXPECT_THAT(platform.pathSizes, Each(DEVICE_PATH_SIZE));
    EXPECT_THAT(platform.flags, Each(0u));
}

TEST(HidDeviceSearch, MatchAtPositionFiveIsFoundAndPositionSixNeverAsked) {
    CFakeHidPlatform platform(
        {Other(), Other(), Unopenable(Other()), Other(), Other(), Dev(VID, PID), Dev(VID, PID)});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));

    // Every interface before the match is examined and released before the next position.
    const std::string kept = std::to_string(H(5));
    EXPECT_THAT(platform.log,
                ElementsAreArray(Concat({Examined(0),
                                         Examined(1),
                                         {"open 2"},
                                         Examined(3),
                                         Examined(4),
                                         {"open 5", "attributes " + kept, "caps " + kept}})));
}

TEST(HidDeviceSearch, UnopenableMatchIsSkippedWithoutUsingAnIndex) {
    CFakeHidPlatform platform({Unopenable(Dev(VID, PID)), Dev(VID, PID, 65)});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));

    EXPECT_EQ(device.GetOutputReportLength(), 65u);
    EXPECT_STREQ(device.GetDevicePath(), "fake#1");
}

TEST(HidDeviceSearch, OnlyMatchUnopenableFailsAndKeepsItsPath) {
    CDebugCapture debug;
    CFakeHidPlatform platform({Unopenable(Dev(VID, PID))});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_FALSE(device.IsOpen());
    EXPECT_STREQ(device.GetDevicePath(), "fake#0");
    EXPECT_THAT(platform.log, ElementsAre("open 0", "open 1"));
    EXPECT_EQ(CDebugCapture::Lines(), "Request interface data error\n");
}

TEST(HidDeviceSearch, FailedDetailQueryEndsTheSearchBeforeALaterMatch) {
    CDebugCapture debug;
    CFakeHidPlatform platform({Other(), DetailFails(), Dev(VID, PID)});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_FALSE(device.IsOpen());
    EXPECT_THAT(platform.log, ElementsAreArray(Concat({Examined(0), {"open 1"}})));
    EXPECT_EQ(CDebugCapture::Lines(), "Request symbolic link name error\n");
    // Nothing was kept, so closing releases nothing.
    device.Close();
    EXPECT_EQ(platform.log.size(), 5u);
}

TEST(HidDeviceSearch, LongPathIsCutTo259Characters) {
    FakeInterface target = Dev(VID, PID);
    target.path = "\\\\?\\hid#" + std::string(300, 'x');
    CFakeHidPlatform platform({target});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));

    ASSERT_EQ(std::strlen(device.GetDevicePath()), 259u);
    EXPECT_EQ(std::string(device.GetDevicePath()), target.path.substr(0, 259));
}

TEST(HidDeviceSearch, InterfaceWithUnreadableAttributesIsNeverJudgedOnEarlierValues) {
    // The first interface matches and leaves its identity behind; the second cannot be read.
    FakeInterface unreadable = Dev(VID, PID);
    unreadable.attributes.reset();
    CFakeHidPlatform platform({Dev(VID, PID), unreadable});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 1));

    EXPECT_THAT(platform.log, ElementsAreArray(Concat({Examined(0), Examined(1), {"open 2"}})));
}

TEST(HidDeviceSearch, InterfaceWithUnreadableAttributesNeverMatchesAZeroIdentity) {
    FakeInterface unreadable = Dev(VID, PID);
    unreadable.attributes.reset();
    CFakeHidPlatform platform({unreadable});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(0, 0, 0));
}

TEST(HidDeviceSearch, MatchWithUnreadableCapsTellsLengthZeroNotAnEarlierOne) {
    FakeInterface target = Dev(VID, PID);
    target.caps.reset();
    CFakeHidPlatform platform({Dev(VID, 0x0001, 65), target});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));

    EXPECT_EQ(device.GetOutputReportLength(), 0u);
}

TEST(HidDeviceSearch, NegativeIndexFindsNothing) {
    CFakeHidPlatform platform({Dev(VID, PID), Dev(VID, PID)});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, -1));
    EXPECT_THAT(platform.log, ElementsAreArray(Concat({Examined(0), Examined(1), {"open 2"}})));
}

TEST(HidDeviceLifecycle, CloseTwiceReleasesOnce) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    platform.log.clear();

    device.Close();
    EXPECT_FALSE(device.IsOpen());
    device.Close();

    EXPECT_THAT(platform.log, ElementsAre("close " + std::to_string(H(0))));
    EXPECT_FALSE(device.IsOpen());
}

TEST(HidDeviceLifecycle, CloseAfterFailedOpenReleasesNothing) {
    CFakeHidPlatform platform({Other()});
    CHidDevice device(platform);
    ASSERT_FALSE(device.Open(VID, PID, 0));
    platform.log.clear();

    device.Close();

    EXPECT_THAT(platform.log, IsEmpty());
    EXPECT_FALSE(device.IsOpen());
}

TEST(HidDeviceLifecycle, WriteWithNothingOpenFailsWithoutReachingThePlatform) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    const std::uint8_t report[9] = {};

    EXPECT_FALSE(device.Write(report, sizeof report));
    ASSERT_TRUE(device.Open(VID, PID, 0));
    device.Close();
    EXPECT_FALSE(device.Write(report, sizeof report));

    EXPECT_TRUE(platform.written.empty());
}

TEST(HidDeviceLifecycle, WriteSendsTheReportToTheKeptHandleAndTellsTheResult) {
    CFakeHidPlatform platform({Other(), Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    const std::uint8_t report[9] = {0x00, 'D', 'O', 'W', 'N', 'L', 'O', 'A', 'D'};

    EXPECT_TRUE(device.Write(report, sizeof report));
    platform.writeResult = false;
    EXPECT_FALSE(device.Write(report, sizeof report));

    EXPECT_EQ(platform.log.back(), "write " + std::to_string(H(1)) + " 9");
    EXPECT_THAT(platform.written[0], ElementsAreArray(report));
    EXPECT_TRUE(device.IsOpen());  // a failed write changes nothing
}

TEST(HidDeviceLifecycle, DestructionReleasesAnOpenHandle) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    {
        CHidDevice device(platform);
        ASSERT_TRUE(device.Open(VID, PID, 0));
        platform.log.clear();
    }
    EXPECT_THAT(platform.log, ElementsAre("close " + std::to_string(H(0))));
}

TEST(HidDeviceLifecycle, OpenWhileOpenReleasesTheHeldHandleFirst) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    platform.log.clear();

    ASSERT_TRUE(device.Open(VID, PID, 0));

    EXPECT_EQ(platform.log.front(), "close " + std::to_string(H(0)));
}

}  // namespace
}  // namespace bravik::test
