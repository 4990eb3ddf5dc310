// The raw image written whole: exactly 16,384 bytes over any older file, or nothing at all.
#include "image/bin_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "image/errors.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::ReadAll;
using test::TempDir;

TEST(WriteBinFile, ReplacesLongerFilesAndIsRepeatable) {
    TempDir dir;
    FirmwareImage image;
    image.fill(ERASED_BYTE);
    image[0] = 0x01;
    image[IMAGE_SIZE - 1] = 0x22;
    // The old content is 100,000 bytes, longer than the image's 16,384, so the size check below
    // catches any tail of it that survives the write.
    const std::string out = dir.Write("out.bin", std::string(100000, 'x'));
    WriteBinFile(out, image);
    const std::string first = ReadAll(out);
    ASSERT_EQ(first.size(), IMAGE_SIZE);
    EXPECT_EQ(first[0], '\x01');
    EXPECT_EQ(first[IMAGE_SIZE - 1], '\x22');
    WriteBinFile(out, image);
    EXPECT_EQ(ReadAll(out), first);
    // After two writes the folder must hold one entry, out.bin itself; a second name would mean
    // that a write left something behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no pending file may be left beside the target";
}

TEST(WriteBinFile, RefusesMissingFoldersReadOnlyFilesAndFolders) {
    TempDir dir;
    FirmwareImage image;
    image.fill(ERASED_BYTE);
    try {
        WriteBinFile(dir.File("no/such/folder/out.bin"), image);
        // Reached only when the call returns normally. The reason is checked in the handler alone,
        // so without this line a write that reported success would pass unnoticed.
        ADD_FAILURE() << "written into a missing folder";
    } catch (const CFileOpenError& error) {
        EXPECT_EQ(error.reason(), std::errc::no_such_file_or_directory);
    }
    // The content "keep" is compared after the refused write, so a writer that emptied the file
    // before failing would be caught too.
    const std::string readOnly = dir.Write("readonly.bin", "keep");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_THROW(WriteBinFile(readOnly, image), CFileOpenError);
    EXPECT_EQ(ReadAll(readOnly), "keep");
    EXPECT_THROW(WriteBinFile(dir.path().string(), image), CFileOpenError);
}

}  // namespace
}  // namespace bravik
