// For well-formed files whose data lies inside the image, the reader must agree byte for byte
// with the standard HEX tools' view of the file (srec_cat, 0xFF fill over 0x0000..0x3FFF).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::ReadAll;
using test::TempDir;

// Random data records inside the image, overlapping on purpose, with correct checksums.
std::string RandomHexFile(unsigned seed, bool crlf) {
    std::mt19937 random(seed);
    std::string text;
    char field[16];
    const int records = 1 + static_cast<int>(random() % 300);
    for (int r = 0; r < records; ++r) {
        const unsigned count = random() % 33;
        const unsigned address = random() % (IMAGE_SIZE - count + 1);
        std::snprintf(field, sizeof field, ":%02X%04X00", count, address);
        text += field;
        unsigned sum = count + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned byte = random() & 0xFF;
            std::snprintf(field, sizeof field, random() % 2 ? "%02X" : "%02x", byte);
            text += field;
            sum += byte;
        }
        std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        text += field;
        text += crlf ? "\r\n" : "\n";
    }
    return text + ":00000001FF\n";
}

TEST(StandardTools, RawImageMatchesSrecCat) {
    if (std::system("command -v srec_cat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    TempDir dir;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string hex = dir.Write("in.hex", RandomHexFile(seed, seed % 2 == 0));
        const std::string bin = dir.File("srec.bin");
        const std::string command = "srec_cat -multiple -disable-sequence-warnings '" + hex +
                                    "' -Intel -fill 0xFF 0x0000 0x4000 " +
                                    "-crop 0x0000 0x4000 -o '" + bin + "' -Binary 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const FirmwareImage image = ReadHexFile(hex);
        ASSERT_EQ(std::string(image.begin(), image.end()), ReadAll(bin)) << "seed " << seed;
    }
}

}  // namespace
}  // namespace bravik
