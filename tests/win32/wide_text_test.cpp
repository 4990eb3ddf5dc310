// Text at the Windows API: the UTF-8 <-> UTF-16 pair, the console's stream buffer, and the flash
// log's folder from a wide environment value.
#include "encoding/win32/wide_text.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/win32/wide_text_buffer.h"
#include "encoding/utf8_path.h"
#include "flashlog/flash_log.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

struct Name {
    const char* utf8;
    const wchar_t* wide;
};
// ASCII, Latin, Chinese, Cyrillic, and a character outside the BMP (a surrogate pair).
const Name NAMES[] = {{"plain", L"plain"},
                      {"caf\u00e9", L"caf\u00e9"},
                      {"\u56fa\u4ef6", L"\u56fa\u4ef6"},
                      {"\u0444\u0430\u0439\u043b", L"\u0444\u0430\u0439\u043b"},
                      {"\U0001F527", L"\U0001F527"}};

TEST(WideText, ConvertsBothWaysAndReplacesWhatIsNotText) {
    for (const Name& name : NAMES) {
        SCOPED_TRACE(name.utf8);
        EXPECT_EQ(WideFromUtf8(name.utf8), name.wide);
        EXPECT_EQ(Utf8FromWide(name.wide), name.utf8);
        EXPECT_EQ(Utf8FromPath(PathFromUtf8(name.utf8)), name.utf8);
        EXPECT_EQ(PathFromUtf8(name.utf8).native(), name.wide);
    }
    EXPECT_EQ(WideFromUtf8(""), L"");
    EXPECT_EQ(WideFromUtf8(std::string("a\0b", 3)), std::wstring(L"a\0b", 3)) << "NULs kept";
    // A byte that starts no UTF-8 sequence, and an unpaired surrogate: U+FFFD, no exception.
    EXPECT_EQ(WideFromUtf8(std::string{'a', '\xFF', 'b'}), L"a\uFFFDb");
    EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t{0xD800})), "\uFFFD");
}

// The writer receives whole characters only, however the text is cut between writes.
TEST(WideTextBuffer, HandsOnWholeCharactersAtLineEndsAndFlushes) {
    std::vector<std::wstring> written;
    cli::CWideTextBuffer buffer([&](std::wstring_view text) {
        written.emplace_back(text);
        return true;
    });
    std::ostream out(&buffer);
    std::string all;
    for (const Name& name : NAMES) all += name.utf8;
    // Byte by byte, with a flush after each: a character is handed on once its last byte is in.
    for (char byte : all) out.write(&byte, 1).flush();
    out << "\n" << std::flush;
    std::wstring joined;
    for (const std::wstring& piece : written) {
        EXPECT_EQ(piece.find(L'\uFFFD'), std::wstring::npos) << "a character was cut";
        joined += piece;
    }
    std::wstring expected;
    for (const Name& name : NAMES) expected += name.wide;
    EXPECT_EQ(joined, expected + L"\n");

    // Without a flush, a line end hands the line on.
    written.clear();
    out << "\u56fa\u4ef6\n";
    EXPECT_EQ(written, std::vector<std::wstring>{L"\u56fa\u4ef6\n"});
    out << "no line end yet";
    EXPECT_EQ(written.size(), 1u);
}

TEST(WideTextBuffer, AFailedWriteFailsTheStream) {
    cli::CWideTextBuffer buffer([](std::wstring_view) { return false; });
    std::ostream out(&buffer);
    out << "caf\u00e9\n";
    EXPECT_TRUE(out.bad());
}

// The default flash log under a user folder outside the code page: LOCALAPPDATA is read wide.
TEST(FlashLogFolder, ComesFromTheWideEnvironment) {
    test::TempDir dir;
    const std::string folder = dir.File("\u5f20\u4e09-\u0418\u0432\u0430\u043d");
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
    wchar_t previous[32768] = {};
    const DWORD previousLength = ::GetEnvironmentVariableW(L"LOCALAPPDATA", previous, 32768);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", WideFromUtf8(folder).c_str()));
    const std::filesystem::path log = DefaultFlashLogPath();
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", previousLength ? previous : nullptr);

    EXPECT_EQ(Utf8FromPath(log), folder + "\\Bravik\\flash-log.jsonl");
    FlashRecord record;
    record.File = folder + "\\\u56fa\u4ef6.hex";
    ASSERT_FALSE(AppendFlashRecord(log, record));
    const std::string line = test::ReadAll(Utf8FromPath(log));
    EXPECT_EQ(nlohmann::json::parse(line)["file"], record.File) << line;
}

}  // namespace
}  // namespace bravik
