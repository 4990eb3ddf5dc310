// The dialog layer's pure pieces: the chooser's filter list and default extension, and the
// minimized icon's placement.
#include <gtest/gtest.h>

#include <string>

#include "ui/win32/file_dialog.h"
#include "ui/win32/main_dialog.h"

namespace bravik {
namespace {

TEST(CFileDialog, FilterBecomesANulSeparatedListWithTwoNulsAtTheEnd) {
    using namespace std::string_literals;
    const struct {
        const char* filter;
        std::string list;
    } cases[] = {
        {"Firmware Update File (*.hex)|*.hex|All files (*.*)|*.*||",
         "Firmware Update File (*.hex)\0*.hex\0All files (*.*)\0*.*\0\0\0\0"s},  // ends "\0\0"
        {"A|*.a", "A\0*.a\0\0"s},  // a list without its "||" still ends in two NULs
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFileDialog::BuildFilter(c.filter), c.list) << (c.filter ? c.filter : "(null)");
    }
}

TEST(CFileDialog, DefaultExtensionDropsAPatternPrefix) {
    EXPECT_EQ(CFileDialog::BuildDefaultExtension("*.hex"), "hex");
    EXPECT_EQ(CFileDialog::BuildDefaultExtension("*.bin"), "bin");
    EXPECT_EQ(CFileDialog::BuildDefaultExtension(".bin"), "bin");
    EXPECT_EQ(CFileDialog::BuildDefaultExtension("hex"), "hex");
    EXPECT_EQ(CFileDialog::BuildDefaultExtension(nullptr), "");
}

TEST(MinimizedIcon, CentredWithTruncationTowardZero) {
    EXPECT_EQ(MinimizedIconOrigin(0, 32), -15);
    EXPECT_EQ(MinimizedIconOrigin(32, 32), 0);
    EXPECT_EQ(MinimizedIconOrigin(100, 32), 34);
    EXPECT_EQ(MinimizedIconOrigin(101, 32), 35);
    EXPECT_EQ(MinimizedIconOrigin(1, 32), -15);
}

}  // namespace
}  // namespace bravik
