// The device line: its three texts, the places it names, and when its text changes.
#include "ui/device_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/run_support.h"

namespace bravik {
namespace {

TEST(DeviceLine, NoneOneOrSeveral) {
    EXPECT_EQ(CDeviceLine::Describe({}), "No 0E8F:310D device connected");
    EXPECT_EQ(CDeviceLine::Describe({"usb-0000:00:14.0-3/input0"}),
              "0E8F:310D connected: usb-0000:00:14.0-3/input0");
    EXPECT_EQ(CDeviceLine::Describe({"a", "b", "c"}),
              "3 devices connected; Download writes to the first, a");
}

TEST(DeviceLine, ListsTargetsByPortOrPathInEnumerationOrder) {
    test::FakeInterface named = test::OneTarget()[0];
    named.port = "usb-1/input0";
    test::CFakeHidPlatform platform({test::Dev(0x046D, 0xC077),
                                     test::Unopenable(test::OneTarget()[0]), named,
                                     test::Dev(VID_TARGET, 0x0001)});
    // An interface that cannot be opened is still there; none is opened to find out.
    EXPECT_EQ(ListTargetPlaces(platform),
              (std::vector<std::string>{test::CFakeHidPlatform::PathOf(1), "usb-1/input0"}));
    const auto log = platform.Log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& call) { return call.rfind("open", 0) == 0; }));
}

// The windows rewrite the line only when Update says the text changed.
TEST(DeviceLine, UpdateTellsWhetherTheTextChanged) {
    CDeviceLine line;
    EXPECT_EQ(line.GetText(), "");
    EXPECT_TRUE(line.Update(
        TargetPlaces({{"/dev/hidraw3", "", "1", ""}, {"/dev/hidraw4", "1-2", "2", ""}})));
    EXPECT_EQ(line.GetText(), "2 devices connected; Download writes to the first, /dev/hidraw3");
    EXPECT_FALSE(line.Update({"/dev/hidraw3", "1-2"})) << "the same places";
    EXPECT_TRUE(line.Update({}));
    EXPECT_EQ(line.GetText(), "No 0E8F:310D device connected");
}

}  // namespace
}  // namespace bravik
