// The image's checksum: the sum of its bytes modulo 65536, shown as four upper-case digits.
#include "image/firmware_image.h"

#include <gtest/gtest.h>

namespace bravik {
namespace {

TEST(ImageChecksum, SumsEveryByteModulo65536) {
    struct Case {
        std::uint8_t fill;
        std::uint16_t checksum;
        const char* shown;
    };
    for (const Case c : {Case{0xFF, 0xC000, "C000"}, Case{0x00, 0x0000, "0000"},
                         Case{0x10, 0x0000, "0000"}, Case{0x01, 0x4000, "4000"}}) {
        FirmwareImage image;
        image.fill(c.fill);
        EXPECT_EQ(ImageChecksum(image), c.checksum) << int(c.fill);
        EXPECT_EQ(FormatChecksum(ImageChecksum(image)), c.shown);
    }
    EXPECT_EQ(FormatChecksum(0x00AB), "00AB");
}

}  // namespace
}  // namespace bravik
