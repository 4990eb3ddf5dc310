// The report descriptor parser: output report length as Windows counts it, on small descriptors
// of the shapes real devices use.
#include "device/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parses from a heap block of exactly the descriptor's size, so that a read past the end is
// caught by the address sanitizer build.
ReportDescriptorSummary Parse(const Bytes& bytes) {
    auto block = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return ParseReportDescriptor(std::span<const std::uint8_t>(block.get(), bytes.size()));
}

// A vendor-defined device with 8-byte input and output reports and no report IDs.
// clang-format off
const Bytes EIGHT_BYTE_REPORTS = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage 1
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum 0
    0x26, 0xFF, 0x00,  //   Logical Maximum 255
    0x75, 0x08,        //   Report Size 8
    0x95, 0x08,        //   Report Count 8
    0x09, 0x01,        //   Usage 1
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x09, 0x02,        //   Usage 2
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0xC0,              // End Collection
};
// clang-format on

struct Case {
    const char* name;
    Bytes descriptor;
    std::uint16_t length;
    bool reportIds;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OutputReportLength : public ::testing::TestWithParam<Case> {};

TEST_P(OutputReportLength, IsOnePlusTheLargestOutputReport) {
    const Case& c = GetParam();
    const ReportDescriptorSummary summary = Parse(c.descriptor);
    EXPECT_EQ(summary.OutputReportByteLength, c.length);
    EXPECT_EQ(summary.UsesReportIds, c.reportIds);
    EXPECT_TRUE(summary.WellFormed);
}

// Item bytes are laid out one item per group, as a descriptor listing shows them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Descriptors, OutputReportLength,
    ::testing::Values(
        Case{"EightByteOutputWithoutReportIds", EIGHT_BYTE_REPORTS, 9, false},
        Case{"SixtyFourByteOutput",
             {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
              0x96, 0x40, 0x00,  // Report Count 64 (two data bytes)
              0x81, 0x02, 0x91, 0x02, 0xC0},
             65, false},
        Case{"FourByteItemData",
             {0x75, 0x08, 0x97, 0x40, 0x00, 0x00, 0x00, 0x91, 0x02},  // Report Count 64 (4 bytes)
             65, false},
        Case{"ReportIdsTakeTheLargestOutputReport",
             {0x75, 0x08,
              0x85, 0x01, 0x95, 0x10, 0x91, 0x02,  // ID 1: 16 bytes out
              0x85, 0x02, 0x95, 0x3F, 0x91, 0x02,  // ID 2: 63 bytes out
              0x85, 0x03, 0x95, 0x7F, 0x81, 0x02,  // ID 3: 127 bytes in, does not count
              0x85, 0x01, 0x95, 0x08, 0x91, 0x02}, // ID 1 again: now 24 bytes
             64, true},
        // The boot keyboard: five LED bits and three padding bits make one output byte.
        Case{"BitsRoundUpToBytes",
             {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
              0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
              0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
              0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
              0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0},
             2, false},
        Case{"NineBitsMakeTwoBytes", {0x75, 0x03, 0x95, 0x03, 0x91, 0x02}, 3, false},
        // Pop restores the report ID, size and count that Push saved.
        Case{"PushAndPop",
             {0x85, 0x01, 0x75, 0x08, 0x95, 0x08,
              0xA4,                                // Push
              0x85, 0x02, 0x75, 0x10, 0x95, 0x10,  // ID 2, 16 x 16 bits
              0x91, 0x02,                          // ID 2: 32 bytes
              0xB4,                                // Pop
              0x91, 0x02, 0x91, 0x02, 0x91, 0x02,  // ID 1: 3 x 8 bytes
              0x91, 0x02},                         // ID 1: 32 bytes in all
             33, true},
        // A long item's data bytes would read as 16-byte Output items if taken for short ones.
        Case{"LongItemSkipped",
             {0x75, 0x08, 0x95, 0x10, 0xFE, 0x04, 0x00, 0x91, 0x02, 0x91, 0x02, 0x95, 0x08,
              0x91, 0x02},
             9, false},
        Case{"NoOutputReport",
             {0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xB1, 0x02}, 0, false},
        Case{"Empty", {}, 0, false},
        Case{"SaturatesAtSixteenBits",
             {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02, 0x91, 0x02},
             0xFFFF, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReportDescriptor, TruncatedDescriptorKeepsWhatCameBeforeAndReadsNoFurther) {
    // Cut at every length: never a read past the end, and the Output item counts only once
    // its data byte is there.
    for (std::size_t size = 0; size < EIGHT_BYTE_REPORTS.size(); ++size) {
        const Bytes cut(EIGHT_BYTE_REPORTS.begin(), EIGHT_BYTE_REPORTS.begin() + size);
        const ReportDescriptorSummary summary = Parse(cut);
        const bool outputComplete = size >= 24;  // the Output item ends at byte 24
        EXPECT_EQ(summary.OutputReportByteLength, outputComplete ? 9 : 0) << "size " << size;
    }
    EXPECT_FALSE(Parse({0x75, 0x08, 0x95, 0x08, 0x91, 0x02, 0x26, 0xFF}).WellFormed);
    EXPECT_EQ(Parse({0x75, 0x08, 0x95, 0x08, 0x91, 0x02, 0x26, 0xFF}).OutputReportByteLength, 9);
    EXPECT_FALSE(Parse({0x75, 0x08, 0x95, 0x08, 0x91, 0x02, 0xFE, 0x10, 0x00, 0x01}).WellFormed);
    EXPECT_FALSE(Parse({0x75, 0x08, 0x95, 0x08, 0x91, 0x02, 0xFE}).WellFormed);
}

TEST(ReportDescriptor, PopWithoutPushIsMalformedButHarmless) {
    const ReportDescriptorSummary summary = Parse({0x75, 0x08, 0x95, 0x08, 0xB4, 0x91, 0x02});
    EXPECT_FALSE(summary.WellFormed);
    EXPECT_EQ(summary.OutputReportByteLength, 9);
}

}  // namespace
}  // namespace bravik
