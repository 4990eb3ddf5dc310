// The composed boxes: findings one a line behind a bullet, cut after ten; the device written.
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bravik {
namespace {

HexDiagnosis Findings(std::size_t listed, std::size_t counted) {
    HexDiagnosis diagnosis;
    for (std::size_t i = 1; i <= listed; ++i) diagnosis.Findings.push_back({i, "bad checksum"});
    diagnosis.FindingCount = counted;
    return diagnosis;
}

TEST(Messages, FindingsAreBulletedAndCutAfterTen) {
    const HexDiagnosis whole{{{0, "no end-of-file record"}}, 1, true};
    EXPECT_EQ(DescribeFindings("a.hex", whole),
              "a.hex was loaded, but some of it was ignored or looks wrong:\n"
              "\u2022 no end-of-file record");

    struct Case {
        std::size_t listed, counted;
        std::size_t lines;  // after the headline
        const char* lastLine;
    };
    const Case cases[] = {
        {10, 10, 10, "\u2022 line 10: bad checksum"},
        {11, 11, 11, "and 1 more"},
        {12, 40, 11, "and 30 more"},  // the diagnosis counted findings it did not list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        const std::string text = DescribeFindings("a.hex", Findings(c.listed, c.counted));
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.lastLine);
        EXPECT_NE(text.find("\n\u2022 line 10: "), std::string::npos);
        EXPECT_EQ(text.find("line 11: "), std::string::npos);
    }
    // The question lists them the same way before asking.
    const std::string question = DescribeFindingsQuestion("a.hex", Findings(11, 11));
    EXPECT_NE(question.find("\nand 1 more\n\nSend it anyway?"), std::string::npos) << question;
}

TEST(Messages, WrittenDeviceNamesItsPortWhenKnown) {
    EXPECT_EQ(DescribeWrittenDevice("/dev/hidraw3", "usb-1/input0"),
              "Written to /dev/hidraw3 on port usb-1/input0");
    EXPECT_EQ(DescribeWrittenDevice("/dev/hidraw3", ""), "Written to /dev/hidraw3");
}

}  // namespace
}  // namespace bravik
