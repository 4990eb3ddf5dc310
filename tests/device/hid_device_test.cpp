// CHidDevice over a scripted platform: the search lists the interfaces once and then opens,
// examines, keeps and releases them in order; open by path; the enumeration records.
#include "device/hid_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "device/hid_enumeration.h"
#include "support/fake_hid_platform.h"

namespace bravik::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Compares the exact calls CHidDevice makes on a platform with the calls each scripted set of
// interfaces should cause. A test scripts the interfaces by position, opens through the device,
// then checks the log, the device's getters and the captured debug text. Expected logs start with
// one "enumerate" entry, followed by a block of calls for each interface touched. The index given
// to Open counts matches that could be opened, not positions in the listing. The platform is
// declared before the device because the device releases its handle through it when destroyed.
constexpr std::uint16_t VID = 0x0E8F;
constexpr std::uint16_t PID = 0x310D;
constexpr auto H = CFakeHidPlatform::HandleOf;

// Differs from the target in both identity and length, so a value taken from the wrong interface
// shows up as 8 where 9 or 65 is expected.
FakeInterface Other() { return Dev(0x046D, 0xC52B, 8); }

std::string Opened(std::uint32_t position) { return "open " + CFakeHidPlatform::PathOf(position); }
// The calls one opened interface gets when it is examined and released.
std::vector<std::string> Examined(std::uint32_t position) {
    const std::string h = std::to_string(H(position));
    // The close comes last because the identity and caps are read through the open handle.
    // Position 1 has handle 101, so its block ends with "attributes 101", "caps 101", "close 101".
    return {Opened(position), "attributes " + h, "caps " + h, "close " + h};
}
// The calls of the interface that is kept.
std::vector<std::string> Kept(std::uint32_t position) {
    const std::string h = std::to_string(H(position));
    // No close follows: the handle now belongs to the device, which releases it later.
    return {Opened(position), "attributes " + h, "caps " + h};
}

// Flattens the blocks into one list in the order given, so that a whole log can be compared at
// once.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(HidDeviceSearch, SecondOfTwoMatchesIsKeptForIndexOne) {
    // The two first matches differ in length, 9 and 65, so the length alone tells which one was
    // kept. The match at position 3 must stay untouched.
    CFakeHidPlatform platform({Dev(VID, PID, 9), Other(), Dev(VID, PID, 65), Dev(VID, PID)});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 1));

    // The blocks add up to 1 + 4 + 4 + 3 = 12 entries. Any call on position 3 would make the list
    // longer and fail the comparison.
    EXPECT_THAT(platform.Log(),
                ElementsAreArray(Concat({{"enumerate"}, Examined(0), Examined(1), Kept(2)})));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetOutputReportLength(), 65u);
    EXPECT_STREQ(device.GetDevicePath(), "fake#2");
    // The search opens without extra flags.
    EXPECT_THAT(platform.Flags(), Each(0u));
}

TEST(HidDeviceSearch, MatchAtPositionFiveIsFoundAndPositionSixNeverAsked) {
    // Position 2 cannot be opened and so adds a single open entry: there is no handle to read from
    // or to close.
    CFakeHidPlatform platform(
        {Other(), Other(), Unopenable(Other()), Other(), Other(), Dev(VID, PID), Dev(VID, PID)});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));

    // One listing; every interface before the match is examined and released before the next.
    EXPECT_THAT(platform.Log(), ElementsAreArray(Concat({{"enumerate"},
                                                         Examined(0),
                                                         Examined(1),
                                                         {Opened(2)},
                                                         Examined(3),
                                                         Examined(4),
                                                         Kept(5)})));
}

TEST(HidDeviceSearch, UnopenableMatchIsSkippedWithoutUsingAnIndex) {
    // The first entry has the wanted identity but cannot be opened, so index 0 falls on position
    // 1. The length of 65 confirms it.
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
    // The path of the last interface tried stays readable after the failure.
    EXPECT_STREQ(device.GetDevicePath(), "fake#0");
    EXPECT_THAT(platform.Log(), ElementsAre("enumerate", Opened(0)));
    // The search ran through the whole listing without keeping anything, which is why the end line
    // is written even though an interface was there.
    EXPECT_EQ(CDebugCapture::Text(), "Request interface data error\n");
}

TEST(HidDeviceSearch, FailedDetailQueryEndsTheSearchBeforeALaterMatch) {
    CDebugCapture debug;
    // The listing breaks off at position 1, so the match behind it is not seen at all.
    CFakeHidPlatform platform({Other(), ListingEnds(), Dev(VID, PID)});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_FALSE(device.IsOpen());
    EXPECT_THAT(platform.Log(), ElementsAreArray(Concat({{"enumerate"}, Examined(0)})));
    EXPECT_EQ(CDebugCapture::Text(), "Request symbolic link name error\n");
    // Nothing was kept, so closing releases nothing.
    device.Close();
    // One "enumerate" and the four calls of position 0 make 5; Close must not add a sixth.
    EXPECT_EQ(platform.Log().size(), 5u);
}

TEST(HidDeviceSearch, EachEndOfTheListingHasItsLineOnlyWhenTheSearchRunsIntoIt) {
    const std::pair<HidEnumerationEnd, const char*> ends[] = {
        {HidEnumerationEnd::Complete, "Request interface data error\n"},
        {HidEnumerationEnd::DetailSizeError, "Request size of symbolic link name error\n"},
        {HidEnumerationEnd::DetailError, "Request symbolic link name error\n"},
    };
    for (const auto& [end, line] : ends) {
        SCOPED_TRACE(line);
        // The single match sits before the end. Index 0 stops there, while index 1 needs a second
        // match and has to run into the end.
        CFakeHidPlatform platform({Other(), Dev(VID, PID), ListingEnds(end)});
        CHidDevice device(platform);
        {
            // The inner scope finishes this capture before the next one starts, so each text
            // belongs to one Open.
            CDebugCapture debug;
            EXPECT_TRUE(device.Open(VID, PID, 0));
            EXPECT_EQ(CDebugCapture::Text(), "") << "a match before the end writes nothing";
        }
        CDebugCapture debug;
        EXPECT_FALSE(device.Open(VID, PID, 1));
        EXPECT_EQ(CDebugCapture::Text(), line);
    }

    CDebugCapture debug;
    CFakeHidPlatform platform({Dev(VID, PID)});
    // Having no device set is a different outcome from an empty listing and has its own line. No
    // open may follow it.
    platform.SetNoDeviceSet(true);
    CHidDevice device(platform);
    EXPECT_FALSE(device.Open(VID, PID, 0));
    EXPECT_EQ(CDebugCapture::Text(), "Can't find any device\n");
    EXPECT_THAT(platform.Log(), ElementsAre("enumerate"));
}

TEST(HidDeviceSearch, NoInterfaceAtAllGivesOneEndLine) {
    CDebugCapture debug;
    // With nothing scripted the listing is complete but empty, so the line is the one for a normal
    // end.
    CFakeHidPlatform platform;
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(CDebugCapture::Text(), "Request interface data error\n");
}

// A path that does not fit DEVICE_PATH_SIZE is refused, never cut: its cut prefix would name
// another interface (here a listed one) or none.
TEST(HidDevicePath, APathThatDoesNotFitIsRefusedUnopened) {
    FakeInterface tooLong = Dev(VID, PID);
    // The prefix is 8 characters long, and 8 + 292 gives the 300 checked below.
    tooLong.path = "\\\\?\\hid#" + std::string(292, 'x');
    ASSERT_EQ(tooLong.path.size(), 300u);
    FakeInterface prefix = Dev(VID, PID, 65);
    // One character less than DEVICE_PATH_SIZE leaves room for the NUL. This is exactly what a cut
    // copy of the long path would read, so cutting would open this interface by mistake.
    prefix.path = tooLong.path.substr(0, DEVICE_PATH_SIZE - 1);  // the longest path that fits
    CFakeHidPlatform platform({tooLong, prefix});
    CHidDevice device(platform);
    // Fetches the log anew at each call, so a count covers all opens up to that moment.
    const auto opensOf = [&](const std::string& path) {
        const auto log = platform.Log();
        return std::count(log.begin(), log.end(), "open " + path);
    };

    EXPECT_FALSE(device.OpenPath(tooLong.path));
    EXPECT_EQ(device.GetLastOpenError(), std::errc::filename_too_long);
    EXPECT_EQ(SystemErrorText(device.GetLastOpenError()),
              std::make_error_code(std::errc::filename_too_long).message());
    EXPECT_STREQ(device.GetDevicePath(), "") << "no cut path is kept";
    EXPECT_FALSE(device.IsOpen());

    // The search skips it like an interface that cannot be opened: index 0 is the next one.
    ASSERT_TRUE(device.Open(VID, PID, 0));
    EXPECT_STREQ(device.GetDevicePath(), prefix.path.c_str());
    EXPECT_EQ(device.GetOutputReportLength(), 65u);
    // There is one usable match, so index 1 fails. This search still opens the prefix path again,
    // which makes the count of 2 below.
    EXPECT_FALSE(device.Open(VID, PID, 1));
    EXPECT_EQ(opensOf(tooLong.path), 0);
    EXPECT_EQ(opensOf(prefix.path), 2) << "only by the search, as the listed interface it is";

    // The records tell the same reason, without opening it either.
    const auto records = EnumerateHidInterfaces(platform);
    // The interface that was refused still gets a record, so its reason can be shown to a user.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].OpenError, std::errc::filename_too_long);
    EXPECT_FALSE(records[1].OpenError);
    EXPECT_EQ(opensOf(tooLong.path), 0);
    // The failed second Open had already released the handle held from the first one, and the
    // enumeration closed its own.
    EXPECT_TRUE(platform.OpenHandles().empty());
}

TEST(HidDeviceSearch, InterfaceWithUnreadableAttributesIsNeverJudgedOnEarlierValues) {
    // The first interface matches and leaves its identity behind; the second cannot be read.
    FakeInterface unreadable = Dev(VID, PID);
    unreadable.attributes.reset();
    CFakeHidPlatform platform({Dev(VID, PID), unreadable});
    CHidDevice device(platform);

    // If the identity left over from position 0 were used for position 1, that would count as the
    // second match and Open would succeed.
    EXPECT_FALSE(device.Open(VID, PID, 1));

    // Position 1 is still asked for its caps and closed, although its attributes could not be
    // read.
    EXPECT_THAT(platform.Log(),
                ElementsAreArray(Concat({{"enumerate"}, Examined(0), Examined(1)})));
}

TEST(HidDeviceSearch, InterfaceWithUnreadableAttributesNeverMatchesAZeroIdentity) {
    FakeInterface unreadable = Dev(VID, PID);
    unreadable.attributes.reset();
    CFakeHidPlatform platform({unreadable});
    CHidDevice device(platform);

    // Attributes that start out as zero would equal the wanted 0 and 0 here, so a failed read has
    // to rule out a match by itself.
    EXPECT_FALSE(device.Open(0, 0, 0));
}

TEST(HidDeviceSearch, MatchWithUnreadableCapsTellsLengthZeroNotAnEarlierOne) {
    FakeInterface target = Dev(VID, PID);
    target.caps.reset();
    // The first interface has another product and a length of 65. If that length leaked into the
    // match behind it, the test would see 65 and not 0.
    CFakeHidPlatform platform({Dev(VID, 0x0001, 65), target});
    CHidDevice device(platform);

    // Unreadable caps do not stop a match, because the identity alone decides.
    ASSERT_TRUE(device.Open(VID, PID, 0));

    EXPECT_EQ(device.GetOutputReportLength(), 0u);
}

TEST(HidDeviceSearch, NegativeIndexFindsNothing) {
    CFakeHidPlatform platform({Dev(VID, PID), Dev(VID, PID)});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, -1));
    // No count of matches equals -1, so both interfaces are examined and released, and the search
    // runs to the end.
    EXPECT_THAT(platform.Log(),
                ElementsAreArray(Concat({{"enumerate"}, Examined(0), Examined(1)})));
}

TEST(HidDeviceSearch, KeptInterfaceTellsItsPort) {
    FakeInterface target = Dev(VID, PID);
    target.port = "usb-0000:00:14.0-3/input0";
    FakeInterface other = Other();
    // The two ports differ in a single digit, so a port taken from the wrong interface is noticed.
    other.port = "usb-0000:00:14.0-1/input0";
    CFakeHidPlatform platform({other, target});
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));
    EXPECT_EQ(device.GetPort(), "usb-0000:00:14.0-3/input0");
    device.Close();
    // Close clears the port along with the handle.
    EXPECT_EQ(device.GetPort(), "");
}

TEST(HidDeviceOpenPath, OpensAnyInterfaceAndReadsItsIdentity) {
    FakeInterface other = Other();
    other.port = "port-1";
    CFakeHidPlatform platform({Dev(VID, PID), other});
    CHidDevice device(platform);
    CDebugCapture debug;

    // The target identity is not involved: position 1 has another vendor and still opens.
    ASSERT_TRUE(device.OpenPath("fake#1"));

    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetAttributes().VendorID, 0x046D);
    EXPECT_EQ(device.GetOutputReportLength(), 8u);
    EXPECT_STREQ(device.GetDevicePath(), "fake#1");
    EXPECT_EQ(device.GetPort(), "port-1");
    EXPECT_FALSE(device.GetLastOpenError());
    EXPECT_EQ(CDebugCapture::Text(), "");
    // Opening another path first releases the one held.
    ASSERT_TRUE(device.OpenPath("fake#0"));
    // Just the handle of position 0 is left, so the one for position 1 was released on the way.
    EXPECT_THAT(platform.OpenHandles(), ElementsAre(H(0)));
    device.Close();
    EXPECT_EQ(platform.Misuses(), 0);
}

TEST(HidDeviceOpenPath, FailureKeepsTheSystemsReason) {
    CFakeHidPlatform platform({Unopenable(Dev(VID, PID), EBUSY)});
    CHidDevice device(platform);

    EXPECT_FALSE(device.OpenPath("fake#0"));
    EXPECT_EQ(device.GetLastOpenError(), SystemError(EBUSY));
    EXPECT_FALSE(device.IsOpen());
    // The new failure replaces the earlier EBUSY. Unlike a path that is too long, this one is
    // kept, so it can be named in a message.
    EXPECT_FALSE(device.OpenPath("/no/such/path"));
    EXPECT_EQ(device.GetLastOpenError(), SystemError(ENOENT));
    EXPECT_STREQ(device.GetDevicePath(), "/no/such/path");
    device.Close();
    EXPECT_TRUE(platform.OpenHandles().empty());
}

TEST(HidEnumerationRecords, EveryInterfaceWithIdentityNamePortAndOpenError) {
    FakeInterface target = Dev(VID, PID, 65);
    target.name = "Bravik target";
    target.port = "usb-1/input0";
    FakeInterface unreadable = Unopenable(Dev(VID, PID), EACCES);
    unreadable.attributes.reset();
    unreadable.caps.reset();
    // Six entries are scripted, but the fifth ends the listing, so four records come out and the
    // last match stays unseen.
    CFakeHidPlatform platform({Other(), unreadable, target, Unopenable(Dev(VID, PID), EBUSY),
                               ListingEnds(), Dev(VID, PID)});

    const auto all = EnumerateHidInterfaces(platform);

    ASSERT_EQ(all.size(), 4u) << "the listing ends at its first unreadable path";
    EXPECT_EQ(all[0].Path, "fake#0");
    EXPECT_TRUE(all[0].Identified);
    EXPECT_EQ(all[0].VendorID, 0x046D);
    EXPECT_EQ(all[0].OutputReportByteLength, 8);
    // An interface without attributes still gets a record, marked as not identified, together with
    // the reason it did not open.
    EXPECT_FALSE(all[1].Identified);
    EXPECT_EQ(all[1].OpenError, SystemError(EACCES));
    EXPECT_EQ(all[2].ProductName, "Bravik target");
    EXPECT_EQ(all[2].Port, "usb-1/input0");
    EXPECT_EQ(all[2].OutputReportByteLength, 65);
    EXPECT_FALSE(all[2].OpenError);
    EXPECT_EQ(all[3].OpenError, SystemError(EBUSY));
    // Each interface that opened was closed again.
    EXPECT_TRUE(platform.OpenHandles().empty());
    EXPECT_EQ(platform.Misuses(), 0);

    // A filter lists only identified matches; 0 matches any.
    const auto targets = EnumerateHidInterfaces(platform, VID, PID);
    // Position 1 drops out because its identity is unknown. Position 3 stays although it cannot be
    // opened, since a filter looks at the identity alone.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].Path, "fake#2");
    EXPECT_EQ(targets[1].Path, "fake#3");
    EXPECT_EQ(EnumerateHidInterfaces(platform, 0x046D, 0).size(), 1u);
    // With 0 as the vendor, the product alone selects positions 2 and 3.
    EXPECT_EQ(EnumerateHidInterfaces(platform, 0, 0x310D).size(), 2u);
}

TEST(HidDeviceLifecycle, CloseTwiceReleasesOnce) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    // Clearing here leaves the log with nothing but what the two Close calls cause.
    platform.ClearLog();

    device.Close();
    EXPECT_FALSE(device.IsOpen());
    device.Close();

    EXPECT_THAT(platform.Log(), ElementsAre("close " + std::to_string(H(0))));
    EXPECT_FALSE(device.IsOpen());
}

TEST(HidDeviceLifecycle, CloseAfterFailedOpenReleasesNothing) {
    CFakeHidPlatform platform({Other()});
    CHidDevice device(platform);
    // The search has already closed the interface it examined, so no handle is left for Close.
    ASSERT_FALSE(device.Open(VID, PID, 0));
    platform.ClearLog();

    device.Close();

    EXPECT_THAT(platform.Log(), IsEmpty());
    EXPECT_FALSE(device.IsOpen());
}

TEST(HidDeviceLifecycle, WriteWithNothingOpenFailsWithoutReachingThePlatform) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    const std::uint8_t report[9] = {};

    EXPECT_FALSE(device.Write(report, sizeof report));
    ASSERT_TRUE(device.Open(VID, PID, 0));
    device.Close();
    // The device was open in between, so this write also shows that the old handle is not used
    // after Close.
    EXPECT_FALSE(device.Write(report, sizeof report));

    EXPECT_TRUE(platform.Written().empty());
}

TEST(HidDeviceLifecycle, WriteSendsTheReportToTheKeptHandleAndTellsTheResult) {
    CFakeHidPlatform platform({Other(), Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    const std::uint8_t report[9] = {0x00, 'D', 'O', 'W', 'N', 'L', 'O', 'A', 'D'};

    EXPECT_TRUE(device.Write(report, sizeof report));
    platform.FailWritesFrom(1);
    // The call still reaches the platform, as the last log entry shows; just its result is passed
    // on as a failure.
    EXPECT_FALSE(device.Write(report, sizeof report));

    EXPECT_EQ(platform.Log().back(), "write " + std::to_string(H(1)) + " 9");
    EXPECT_THAT(platform.Written().at(0), ElementsAreArray(report));
    EXPECT_TRUE(device.IsOpen());  // a failed write changes nothing
}

TEST(HidDeviceLifecycle, DestructionReleasesAnOpenHandle) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    {
        CHidDevice device(platform);
        ASSERT_TRUE(device.Open(VID, PID, 0));
        // Cleared inside the scope, so the one entry checked below can only come from the
        // destructor.
        platform.ClearLog();
    }
    EXPECT_THAT(platform.Log(), ElementsAre("close " + std::to_string(H(0))));
}

TEST(HidDeviceLifecycle, OpenWhileOpenReleasesTheHeldHandleFirst) {
    CFakeHidPlatform platform({Dev(VID, PID)});
    CHidDevice device(platform);
    ASSERT_TRUE(device.Open(VID, PID, 0));
    platform.ClearLog();

    ASSERT_TRUE(device.Open(VID, PID, 0));

    // The first entry would be "enumerate" if the search began before the old handle was released.
    EXPECT_EQ(platform.Log().front(), "close " + std::to_string(H(0)));
}

}  // namespace
}  // namespace bravik::test
