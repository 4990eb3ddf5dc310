// The dialog layer's pieces below the windows: the chooser's filter list and default extension,
// the minimized icon's placement, and the clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "encoding/win32/wide_text.h"
#include "ui/win32/clipboard.h"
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

// A Copy made while another thread holds the clipboard open (as a clipboard manager does for a
// moment) waits for it instead of being lost.
TEST(CopyToClipboard, WaitsForAMomentaryHolder) {
    std::promise<void> opened;
    std::thread holder([&] {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        opened.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CloseClipboard();
    });
    opened.get_future().wait();
    // A window of the copying thread's own, as the dialogs pass.
    const HWND owner =
        ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const bool copied = CopyToClipboard(owner, "5A1B\u00e9");
    holder.join();
    ::DestroyWindow(owner);
    ASSERT_TRUE(copied);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    std::string text;
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = Utf8FromWide(wide);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    EXPECT_EQ(text, "5A1B\u00e9");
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
