// CDownloader's image side: construction, checksum, loading and the raw image writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "download/downloader.h"
#include "image/errors.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::ReadAll;
using test::TempDir;

// The second record puts four bytes at 0x3FFE, two below the image's end at 0x4000: 11 and 22 land
// in the last two places, 33 and 44 fall outside and are dropped.
const char kWorkedExample[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

TEST(ImageChecksum, SumsEveryByteModulo65536) {
    struct Case {
        std::uint8_t fill;
        std::uint16_t checksum;
        const char* shown;
    };
    // With 16,384 (0x4000) bytes, a fill of FF sums to 0x3FC000, which leaves C000 in 16 bits. A
    // fill of 10 sums to 0x40000 and wraps to 0, the same result as an image of zeros.
    for (const Case c : {Case{0xFF, 0xC000, "C000"}, Case{0x00, 0x0000, "0000"},
                         Case{0x10, 0x0000, "0000"}, Case{0x01, 0x4000, "4000"}}) {
        FirmwareImage image;
        image.fill(c.fill);
        // The cast makes a failure print the fill as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(ImageChecksum(image), c.checksum) << int(c.fill);
        EXPECT_EQ(FormatChecksum(ImageChecksum(image)), c.shown);
    }
    EXPECT_EQ(FormatChecksum(0x00AB), "00AB");
}

TEST(Downloader, StartsErasedAndUnloaded) {
    CDownloader downloader;
    EXPECT_FALSE(downloader.IsFileLoaded());
    // C000 is the checksum of 16,384 bytes of FF, so it shows the erased state before any load.
    EXPECT_EQ(downloader.GetChecksum(), 0xC000);
    EXPECT_FALSE(downloader.IsDeviceOpen());
    EXPECT_EQ(downloader.GetProgress(), 0);
    TempDir dir;
    ASSERT_TRUE(downloader.SaveBinFile(dir.File("fresh.bin")));
    EXPECT_EQ(ReadAll(dir.File("fresh.bin")), std::string(IMAGE_SIZE, '\xFF'));
}

TEST(Downloader, WorkedExampleGivesBA43) {
    TempDir dir;
    CDownloader downloader;
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("example.hex", kWorkedExample)));
    EXPECT_TRUE(downloader.IsFileLoaded());
    // The erased image gives C000. Six bytes lose their FF (6 * 0xFF = 0x5FA, leaving BA06) and
    // the stored 01 02 03 04 11 22 add 0x3D, which makes BA43. Had 33 and 44 been counted, the sum
    // would differ.
    EXPECT_EQ(downloader.GetChecksum(), 0xBA43);
    EXPECT_EQ(FormatChecksum(downloader.GetChecksum()), "BA43");
}

TEST(Downloader, FilesWithoutDataStillCountAsLoaded) {
    TempDir dir;
    // The second text does hold a data record, but the type 04 record before it ends the reading,
    // so the 11 never reaches the image and the checksum stays that of an erased one.
    for (const char* content : {"", ":020000040000FA\n:0100000011EE\n"}) {
        CDownloader downloader;
        ASSERT_TRUE(downloader.LoadHexFile(dir.Write("empty.hex", content)));
        EXPECT_TRUE(downloader.IsFileLoaded());
        EXPECT_EQ(downloader.GetChecksum(), 0xC000);
    }
}

TEST(Downloader, ASecondLoadErasesTheFirst) {
    TempDir dir;
    CDownloader downloader;
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("a.hex", ":0100000011EE\n")));
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("b.hex", ":0100010022DC\n")));
    // Byte 0 was 11 after the first load; FF here shows that the second file is not merged into
    // the first one's image.
    EXPECT_EQ(downloader.GetImage()[0], 0xFF);
    EXPECT_EQ(downloader.GetImage()[1], 0x22);
}

// Every way a load can fail leaves image, checksum and loaded flag as they were.
TEST(Downloader, FailedLoadsChangeNothing) {
    TempDir dir;
    CDownloader downloader;
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("good.hex", kWorkedExample)));
    // A copy, not a reference: comparing against the live image would hold whatever a failed load
    // did to it.
    const FirmwareImage before = downloader.GetImage();

    std::error_code openError;
    EXPECT_FALSE(downloader.LoadHexFile(dir.File("missing.hex"), &openError));
    EXPECT_EQ(openError, std::errc::no_such_file_or_directory);
    // A byte count of 4 needs 19 characters and this line has 14. Such a file throws, while one
    // that cannot be opened returns false and fills the error code.
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);

    EXPECT_TRUE(downloader.IsFileLoaded());
    EXPECT_EQ(downloader.GetImage(), before);
    EXPECT_EQ(downloader.GetChecksum(), 0xBA43);
}

TEST(Downloader, FailedFirstLoadLeavesTheFlagClear) {
    TempDir dir;
    CDownloader downloader;
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);
    EXPECT_FALSE(downloader.IsFileLoaded());
    EXPECT_EQ(downloader.GetChecksum(), 0xC000);
}

TEST(SaveBinFile, ReplacesLongerFilesAndIsRepeatable) {
    TempDir dir;
    CDownloader downloader;
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("example.hex", kWorkedExample)));
    const std::string out = dir.Write("out.bin", std::string(100000, 'x'));
    ASSERT_TRUE(downloader.SaveBinFile(out));
    const std::string first = ReadAll(out);
    ASSERT_EQ(first.size(), IMAGE_SIZE);
    EXPECT_EQ(first.substr(0, 4), std::string("\x01\x02\x03\x04"));
    // From 0x3FFE to the end of the file there are just two bytes, so this comparison also shows
    // that nothing follows 22.
    EXPECT_EQ(first.substr(0x3FFE), std::string("\x11\x22"));
    ASSERT_TRUE(downloader.SaveBinFile(out));
    EXPECT_EQ(ReadAll(out), first);
    // The two entries are example.hex, the input, and out.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "no pending file may be left beside the target";
}

TEST(SaveBinFile, RefusesMissingFoldersReadOnlyFilesAndFolders) {
    TempDir dir;
    CDownloader downloader;
    std::error_code openError;
    EXPECT_FALSE(downloader.SaveBinFile(dir.File("no/such/folder/out.bin"), &openError));
    EXPECT_EQ(openError, std::errc::no_such_file_or_directory);

    const std::string readOnly = dir.Write("readonly.bin", "keep");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(downloader.SaveBinFile(readOnly));
    EXPECT_EQ(ReadAll(readOnly), "keep");

    EXPECT_FALSE(downloader.SaveBinFile(dir.path().string()));
}

}  // namespace
}  // namespace bravik
