// CDownloader's image side: construction, loading (image, checksum, flag, loaded path and
// diagnosis, all kept by a failed load) and saving the raw image.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "download/downloader.h"
#include "image/errors.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::ReadAll;
using test::TempDir;

// Each test drives a CDownloader against files in a temporary folder and reads the outcome back
// through its getters or the bytes it saves. A completed load replaces image, checksum, path and
// diagnosis together, while a failed one, whether it returns false or throws, must leave the
// former state standing. Saving writes the whole image, erased bytes included, so even a new
// downloader gives a full-sized file.
const char kWorkedExample[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

TEST(Downloader, StartsErasedAndUnloaded) {
    CDownloader downloader;
    EXPECT_FALSE(downloader.IsFileLoaded());
    EXPECT_EQ(downloader.GetLoadedPath(), "");
    // The value agrees with the sum of the image bytes cut to 16 bits: 0x4000 bytes of 0xFF add up
    // to 0x3FC000, which leaves 0xC000.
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
    // The first record puts 01 02 03 04 at 0 and the second 11 22 at 0x3FFE; its 33 44 would land
    // at 0x4000, past the image. Six erased bytes (1530) give way to a sum of 61, so 0xC000 drops
    // by 1469 to 0xBA43.
    EXPECT_EQ(downloader.GetChecksum(), 0xBA43);
    EXPECT_EQ(FormatChecksum(downloader.GetChecksum()), "BA43");
    EXPECT_EQ(downloader.GetLoadedPath(), dir.File("example.hex"));
}

TEST(Downloader, FilesWithoutDataStillCountAsLoaded) {
    TempDir dir;
    // In the second file the byte 0x11 for address 0 follows a type 04 record. The checksum
    // expected below shows that it does not reach the image; otherwise the sum would be 0xBF12.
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
    // The second file has no byte for address 0, so a load that wrote over the old image without
    // erasing it would still show 0x11 here.
    EXPECT_EQ(downloader.GetImage()[0], 0xFF);
    EXPECT_EQ(downloader.GetImage()[1], 0x22);
}

// Every way a load can fail leaves image, checksum, loaded flag and loaded path as they were.
TEST(Downloader, FailedLoadsChangeNothing) {
    TempDir dir;
    CDownloader downloader;
    const std::string good = dir.Write("good.hex", kWorkedExample);
    ASSERT_TRUE(downloader.LoadHexFile(good));
    const FirmwareImage before = downloader.GetImage();

    std::error_code openError;
    EXPECT_FALSE(downloader.LoadHexFile(dir.File("missing.hex"), &openError));
    EXPECT_EQ(openError, std::errc::no_such_file_or_directory);
    // The record announces four data bytes but breaks off after two and a half, so the load throws
    // instead of returning false.
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);

    EXPECT_TRUE(downloader.IsFileLoaded());
    EXPECT_EQ(downloader.GetImage(), before);
    EXPECT_EQ(downloader.GetChecksum(), 0xBA43);
    EXPECT_EQ(downloader.GetLoadedPath(), good);
}

TEST(Downloader, FailedFirstLoadLeavesTheFlagClear) {
    TempDir dir;
    CDownloader downloader;
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);
    EXPECT_FALSE(downloader.IsFileLoaded());
    EXPECT_EQ(downloader.GetChecksum(), 0xC000);
}

TEST(Downloader, KeepsTheDiagnosisOfTheLastCompletedLoad) {
    TempDir dir;
    CDownloader downloader;
    EXPECT_TRUE(downloader.GetDiagnosis().IsClean());
    EXPECT_FALSE(downloader.HasFileData());

    // This load succeeds with findings and no data, so the good load after it proves that the
    // diagnosis is replaced, not added to.
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("erased.hex", ":020000040000FA\n")));
    EXPECT_FALSE(downloader.HasFileData());
    EXPECT_EQ(downloader.GetDiagnosis().FindingCount, 2u);

    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("good.hex", kWorkedExample)));
    EXPECT_TRUE(downloader.HasFileData());
    EXPECT_TRUE(downloader.GetDiagnosis().IsClean());

    EXPECT_FALSE(downloader.LoadHexFile(dir.File("missing.hex")));
    EXPECT_THROW(downloader.LoadHexFile(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);
    EXPECT_TRUE(downloader.HasFileData()) << "failed loads keep the last diagnosis";
    EXPECT_TRUE(downloader.GetDiagnosis().IsClean());
}

TEST(SaveBinFile, ReplacesLongerFilesAndIsRepeatable) {
    TempDir dir;
    CDownloader downloader;
    ASSERT_TRUE(downloader.LoadHexFile(dir.Write("example.hex", kWorkedExample)));
    // 100000 bytes are far more than the image's 16384, so leftovers of the old content would show
    // in the size.
    const std::string out = dir.Write("out.bin", std::string(100000, 'x'));
    ASSERT_TRUE(downloader.SaveBinFile(out));
    const std::string first = ReadAll(out);
    ASSERT_EQ(first.size(), IMAGE_SIZE);
    EXPECT_EQ(first.substr(0, 4), std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(first.substr(0x3FFE), std::string("\x11\x22"));
    ASSERT_TRUE(downloader.SaveBinFile(out));
    EXPECT_EQ(ReadAll(out), first);
    // The two entries are example.hex and out.bin.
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
    // A save that emptied the target before noticing the refusal would fail here.
    EXPECT_EQ(ReadAll(readOnly), "keep");

    EXPECT_FALSE(downloader.SaveBinFile(dir.path().string()));
}

}  // namespace
}  // namespace bravik
