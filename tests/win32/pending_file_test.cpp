// The Windows pending file: the target is replaced whole or not at all, and no pending file is
// left beside it on any path.
#include "image/pending_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace bravik {
namespace {

// Counts direct children only, without recursing, so a test can detect a pending file without
// knowing its name: 1 is the target alone, 2 means a pending file exists.
std::size_t EntriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(WindowsPendingFile, CommitReplacesTheTargetAndLeavesNothingElse) {
    test::TempDir dir;
    // The old content is much longer than the new: three bytes written over it in place would
    // leave 19,997 x's behind and fail the last content check.
    const std::string target = dir.Write("image.bin", std::string(20000, 'x'));
    CPendingFile pending(target);
    // A false result means no error.
    ASSERT_FALSE(pending.Open());
    EXPECT_EQ(EntriesIn(dir.path()), 2u) << "the pending file sits beside the target";
    EXPECT_EQ(test::ReadAll(target), std::string(20000, 'x')) << "untouched until the commit";
    ASSERT_FALSE(pending.Write("new", 3));
    ASSERT_FALSE(pending.Commit());
    EXPECT_EQ(test::ReadAll(target), "new");
    // Counted while `pending` is still alive, so Commit itself, not the destructor, must have made
    // the second entry disappear.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsPendingFile, AnAbandonedWriteRemovesItsFileAndKeepsTheOldTarget) {
    test::TempDir dir;
    const std::string target = dir.Write("image.bin", "old");
    {
        // The inner scope destroys `pending` without a Commit, so the checks after it see what the
        // destructor left.
        CPendingFile pending(target);
        ASSERT_FALSE(pending.Open());
        ASSERT_FALSE(pending.Write("partial", 7));
    }
    EXPECT_EQ(test::ReadAll(target), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsPendingFile, ReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
    test::TempDir dir;
    const std::string target = dir.Write("image.bin", "old");
    // Cleared again before the test ends, because Windows refuses to delete a read-only file.
    ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    CPendingFile pending(target);
    EXPECT_EQ(pending.Open(), std::errc::permission_denied);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadAll(target), "old");
}

TEST(WindowsPendingFile, MissingFolderIsReportedAsSuch) {
    test::TempDir dir;
    CPendingFile pending(dir.File("no/such/folder/image.bin"));
    // Open must not create the missing parents, or it would succeed here.
    EXPECT_EQ(pending.Open(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace bravik
