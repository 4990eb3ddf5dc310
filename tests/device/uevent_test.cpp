// The uevent parser: the HID_ID identity and the HID_NAME of a HID device.
#include "device/linux/uevent.h"

#include <gtest/gtest.h>

namespace bravik {
namespace {

constexpr const char* TYPICAL =
    "DRIVER=hid-generic\n"
    "HID_ID=0003:00000E8F:0000310D\n"
    "HID_NAME=Updater Target\n"
    "HID_PHYS=usb-0000:00:14.0-1/input0\n"
    "HID_UNIQ=\n"
    "MODALIAS=hid:b0003g0001v00000E8Fp0000310D\n";

TEST(Uevent, TypicalFileGivesBusVendorProductAndName) {
    const auto id = ParseHidId(TYPICAL);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Bus, 0x0003);
    EXPECT_EQ(id->VendorID, 0x0E8F);
    EXPECT_EQ(id->ProductID, 0x310D);
    EXPECT_EQ(ParseHidName(TYPICAL), "Updater Target");
    EXPECT_EQ(ParseHidName("HID_ID=0003:00000E8F:0000310D\n"), "");
    EXPECT_EQ(UeventValue(TYPICAL, "HID_UNIQ"), "");
}

struct IdCase {
    const char* uevent;
    bool valid;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const IdCase& c, std::ostream* os) {
    for (const char* p = c.uevent; *p; ++p) {
        if (*p == '\n')
            *os << "\\n";
        else if (*p == '\r')
            *os << "\\r";
        else
            *os << *p;
    }
}

class HidIdLine : public ::testing::TestWithParam<IdCase> {};

TEST_P(HidIdLine, IsParsedOrRefused) {
    const IdCase& c = GetParam();
    const auto id = ParseHidId(c.uevent);
    ASSERT_EQ(id.has_value(), c.valid) << c.uevent;
    if (id) {
        EXPECT_EQ(id->VendorID, c.vendor);
        EXPECT_EQ(id->ProductID, c.product);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HidIdLine,
    ::testing::Values(IdCase{"HID_ID=0005:0000046d:0000b33d", true, 0x046D,
                             0xB33D},  // lower case, no line end
                      IdCase{"HID_ID=0003:00000E8F:0000310D\r\n", true, 0x0E8F, 0x310D},  // CR LF
                      IdCase{"HID_ID=3:E8F:310D\n", true, 0x0E8F, 0x310D},  // short fields
                      IdCase{"HID_IDX=0003:00000001:00000002\nHID_ID=0003:00000E8F:0000310D\n",
                             true, 0x0E8F, 0x310D},           // only the exact key
                      IdCase{"DRIVER=hid-generic\n", false},  // no HID_ID
                      IdCase{"XHID_ID=0003:00000E8F:0000310D\n", false},
                      IdCase{"HID_ID=0003:00010E8F:0000310D\n", false},   // vendor over 16 bits
                      IdCase{"HID_ID=0003:000000E8F:0000310D\n", false},  // nine digits
                      IdCase{"HID_ID=0003:0x0E8F:0000310D\n", false},
                      IdCase{"HID_ID=0003:-E8F:0000310D\n", false},
                      IdCase{"HID_ID=0003:00000E8F\n", false},             // two fields
                      IdCase{"HID_ID=0003::0000310D\n", false},            // empty field
                      IdCase{"HID_ID=0003:00000E8F:0000310D:0\n", false},  // trailing field
                      IdCase{"HID_ID=0003:00000E8F:0000310D \n", false},   // trailing space
                      IdCase{"", false}));

}  // namespace
}  // namespace bravik
