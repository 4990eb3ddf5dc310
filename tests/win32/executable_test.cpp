// The built Bravik.exe: its resources read back from the file (dialog templates, icon, string,
// manifest, version), and the program started as an operator starts it.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32/window_helpers.h"

namespace bravik {
namespace {

// A language identifier holds the sublanguage above the low ten bits: United States (1) gives
// 0x0400, plus English (0x09) makes 0x0409. The version resource is checked for the same number
// further down.
constexpr WORD LANGUAGE_EN_US = 0x0409;

// For example, /out/Bravik.exe becomes Z:/out/Bravik.exe; a path that does not start with a slash,
// or is empty, comes back as it is.
std::string ExecutablePath() {
    std::string path = BRAVIK_EXE;
    // The build names it by its Unix path; under Wine the root folder is drive Z:.
    if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
    return path;
}

// The module is mapped once for the whole suite and shared through s_module, which the tests only
// read. Nothing of the program runs here: the tests look at bytes and strings in the file.
class ExecutableResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mapped as data, the executable's code is not run and its imports are not loaded, so its
        // request for administrator rights plays no part. The resource functions accept such a
        // handle.
        s_module = ::LoadLibraryExA(ExecutablePath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        // The load may have failed, which leaves the handle null.
        if (s_module) ::FreeLibrary(s_module);
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests use s_module without
    // checking it again.
    void SetUp() override { ASSERT_NE(s_module, nullptr) << ExecutablePath(); }

    // The resource's bytes, in English (United States) only.
    static std::vector<std::uint8_t> Resource(LPCSTR type, WORD id) {
        const HRSRC found = ::FindResourceExA(s_module, type, MAKEINTRESOURCEA(id), LANGUAGE_EN_US);
        // A missing resource comes back as no bytes, which the callers must turn into a failure:
        // CTemplateReader throws on its first read, and the icon and manifest tests assert on the
        // size.
        if (!found) return {};
        const auto* data =
            static_cast<const std::uint8_t*>(::LockResource(::LoadResource(s_module, found)));
        // Copied out, since the locked memory belongs to the module. It needs no unlocking or
        // freeing.
        return {data, data + ::SizeofResource(s_module, found)};
    }

    static HMODULE s_module;
};
HMODULE ExecutableResources::s_module = nullptr;

// A reader of DLGTEMPLATEEX as the dialog manager reads it.
class CTemplateReader {
public:
    // Only a reference to the bytes is kept, so they must outlive the reader.
    explicit CTemplateReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    WORD Word() {
        WORD value = 0;
        Take(&value, sizeof value);
        return value;
    }
    DWORD Dword() {
        DWORD value = 0;
        Take(&value, sizeof value);
        return value;
    }
    short Short() { return static_cast<short>(Word()); }
    // at() throws std::out_of_range at the end of the bytes, as Take does, so a truncated template
    // fails the test instead of reading beyond the vector.
    std::uint8_t Byte() { return m_bytes.at(m_at++); }
    // A string or an ordinal (0xFFFF then the number, given back as "#number").
    std::string SzOrOrdinal() {
        // The first word decides the form. 0xFFFF 0x0080 gives "#128"; a single zero word is an
        // empty string, or no menu or class, and gives "" with only that word consumed.
        const WORD first = Word();
        if (first == 0xFFFF) {
            std::string ordinal(1, '#');
            ordinal += std::to_string(Word());
            return ordinal;
        }
        std::string text;
        // Each UTF-16 unit is cut to its low byte, which keeps ASCII texts intact. Expected texts
        // compared with the result must therefore be ASCII.
        for (WORD c = first; c != 0; c = Word()) text.push_back(static_cast<char>(c));
        return text;
    }
    // Rounds up to the next multiple of four, counted from the template's start: 5 becomes 8, and
    // 8 stays 8.
    void AlignDword() { m_at = (m_at + 3) & ~std::size_t{3}; }
    void Skip(std::size_t n) { m_at += n; }

private:
    // Every multi-byte read comes through here. The bound is checked before the copy, and memcpy
    // is used because a field may lie at an address its type is not aligned for.
    void Take(void* out, std::size_t n) {
        if (m_at + n > m_bytes.size()) throw std::out_of_range("template ends early");
        std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
    }
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at = 0;
};

// The font fields, from pointSize to face, are in a template only when its style has DS_SETFONT.
// ReadTemplate reads them without looking at the style, so it suits only templates with that bit.
struct DialogHeader {
    DWORD exStyle, style;
    short x, y, cx, cy;
    std::string menu, windowClass, caption;
    WORD pointSize, weight;
    std::uint8_t italic, charset;
    std::string face;
};

struct DialogItem {
    DWORD exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::string windowClass, title;
};

// Fills `header` and appends to `items` in template order, which is also the order the controls
// are created in. An ASSERT here returns from this function only, so callers pass a zeroed header
// and an empty list, and their own checks then fail.
void ReadTemplate(const std::vector<std::uint8_t>& bytes, DialogHeader& header,
                  std::vector<DialogItem>& items) {
    CTemplateReader in(bytes);
    // Version 1 followed by the signature 0xFFFF marks the extended format; an older DLGTEMPLATE
    // has its style in these bytes and would be misread from here on.
    ASSERT_EQ(in.Word(), 1) << "DLGTEMPLATEEX";
    ASSERT_EQ(in.Word(), 0xFFFF);
    in.Dword();  // help id
    header.exStyle = in.Dword();
    header.style = in.Dword();
    // The number of controls stands before the position, so it has to be kept until the header has
    // been read.
    const WORD count = in.Word();
    header.x = in.Short(), header.y = in.Short(), header.cx = in.Short(), header.cy = in.Short();
    header.menu = in.SzOrOrdinal();
    header.windowClass = in.SzOrOrdinal();
    header.caption = in.SzOrOrdinal();
    header.pointSize = in.Word();
    header.weight = in.Word();
    header.italic = in.Byte();
    header.charset = in.Byte();
    header.face = in.SzOrOrdinal();
    // Each control starts on a DWORD boundary, but the strings before it may end on any word.
    // Aligning at the top of the loop covers both the header's end and the previous control's end.
    for (WORD i = 0; i < count; ++i) {
        in.AlignDword();
        DialogItem item;
        in.Dword();  // help id
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.x = in.Short(), item.y = in.Short(), item.cx = in.Short(), item.cy = in.Short();
        item.id = in.Dword();
        item.windowClass = in.SzOrOrdinal();
        item.title = in.SzOrOrdinal();
        // The word is the length in bytes of the data that follows it; zero skips nothing.
        in.Skip(in.Word());  // creation data
        items.push_back(item);
    }
}

// An extended template stores the id as a DWORD, so the usual -1 of a label that is never
// addressed reads as 32 set bits.
constexpr DWORD NO_ID = 0xFFFFFFFF;
// The predefined classes as ordinals.
const std::string BUTTON = "#128", EDIT = "#129", STATIC = "#130";

// Both sides of a comparison go through this, so "#129" and "Edit" match. A class without an entry
// here, such as msctls_progress32, is compared by its own name.
std::string ClassName(const std::string& nameOrOrdinal) {
    if (nameOrOrdinal == "#128") return "Button";
    if (nameOrOrdinal == "#129") return "Edit";
    if (nameOrOrdinal == "#130") return "Static";
    return nameOrOrdinal;
}

// Visibility has a field of its own because styleBits can only demand bits that are set, while a
// hidden control needs WS_VISIBLE to be clear.
struct ExpectedItem {
    DWORD id;
    std::string windowClass;
    std::string title;
    short x, y, cx, cy;
    bool visible;
    DWORD styleBits;  // must all be set
};

// Compares position by position, so the order of `expected` is checked too, and with it the Tab
// order.
void ExpectItems(const std::vector<DialogItem>& items, const std::vector<ExpectedItem>& expected) {
    // Fatal, since the loop indexes both lists with the same counter.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + expected[i].title);
        const DialogItem& item = items[i];
        const ExpectedItem& want = expected[i];
        EXPECT_EQ(item.id, want.id);
        // Window class names are not case-sensitive, and a predefined class may be named or
        // given by its ordinal.
        EXPECT_EQ(
            ::lstrcmpiA(ClassName(item.windowClass).c_str(), ClassName(want.windowClass).c_str()),
            0)
            << item.windowClass << " != " << want.windowClass;
        EXPECT_EQ(item.title, want.title);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_EQ((item.style & WS_VISIBLE) != 0, want.visible);
        EXPECT_EQ(item.style & want.styleBits, want.styleBits);
        EXPECT_TRUE(item.style & WS_CHILD);
    }
}

TEST_F(ExecutableResources, MainDialogTemplate102) {
    DialogHeader header{};
    std::vector<DialogItem> items;
    ReadTemplate(Resource(RT_DIALOG, 102), header, items);
    EXPECT_EQ(header.caption, "ZR04170 ISP(0E8F, 310D)");
    EXPECT_EQ(header.x, 0);
    EXPECT_EQ(header.y, 0);
    EXPECT_EQ(header.cx, 396);
    EXPECT_EQ(header.cy, 123);
    const DWORD style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION |
                        WS_SYSMENU | WS_MINIMIZEBOX;  // minimising during a transfer is harmless
    // Compared whole, unlike the controls' styles: an additional bit fails as well as a missing
    // one.
    EXPECT_EQ(header.style, style);
    EXPECT_EQ(header.exStyle, DWORD{WS_EX_APPWINDOW});
    EXPECT_EQ(header.pointSize, 10);
    EXPECT_EQ(header.weight, 400);
    EXPECT_EQ(header.italic, 0);
    EXPECT_EQ(header.charset, 134) << "GB2312";
    EXPECT_FALSE(header.face.empty());

    const DWORD tab = WS_TABSTOP, group = WS_GROUP;
    ExpectItems(
        items, {
                   // Reading order, the Tab order: the file box, OpenFile..., Download, Exit.
                   {NO_ID, STATIC, "File Name:", 9, 16, 42, 8, true, group},
                   {1000, EDIT, "", 50, 13, 253, 13, true, tab | WS_BORDER | ES_AUTOHSCROLL},
                   {1001, BUTTON, "&OpenFile...", 312, 7, 68, 14, true, tab},
                   {IDOK, BUTTON, "&Download", 236, 35, 69, 19, true, tab | BS_DEFPUSHBUTTON},
                   {IDCANCEL, BUTTON, "E&xit", 311, 35, 69, 19, true, tab},
                   {NO_ID, STATIC, "Checksum:", 9, 38, 38, 8, true, group},
                   {1004, STATIC, "0000", 50, 38, 79, 12, true,
                    group | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN},
                   {NO_ID, STATIC, "Progress:", 9, 70, 38, 8, true, group},
                   {1002, "msctls_progress32", "Progress1", 50, 68, 253, 14, true, WS_BORDER},
                   {1003, STATIC, "0%", 138, 85, 58, 8, true, group},
                   {1010, BUTTON, "OpenHexFile", 326, 61, 50, 14, false, tab},
                   {1011, BUTTON, "Save as...", 160, 35, 69, 19, false, tab},
                   {1005, STATIC, "", 9, 94, 378, 8, true, group | SS_NOPREFIX | SS_ENDELLIPSIS},
                   // The loaded file's SHA-256, Copy, and what its signature says.
                   {NO_ID, STATIC, "SHA-256:", 9, 108, 38, 8, true, group},
                   {1006, STATIC, "", 50, 106, 96, 12, true,
                    group | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX},
                   {1007, BUTTON, "Cop&y", 150, 105, 40, 14, true, tab | WS_DISABLED},
                   {1008, STATIC, "", 196, 108, 191, 8, true, group | SS_NOPREFIX | SS_ENDELLIPSIS},
               });
    // Left-aligned labels, a one-line editable box, a horizontal bar.
    EXPECT_EQ(items[0].style & SS_TYPEMASK, DWORD{SS_LEFT});
    // ExpectItems cannot see an unwanted bit, so styles that must be absent are checked here by
    // index: 1 is the file box, 8 the progress bar and 4 Exit.
    EXPECT_EQ(items[1].style & (ES_MULTILINE | ES_READONLY), 0u);
    EXPECT_EQ(items[8].style & PBS_VERTICAL, 0u);
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole.
    EXPECT_EQ(items[4].style & BS_TYPEMASK, DWORD{BS_PUSHBUTTON});
}

TEST_F(ExecutableResources, AboutDialogTemplate100) {
    DialogHeader header{};
    std::vector<DialogItem> items;
    ReadTemplate(Resource(RT_DIALOG, 100), header, items);
    EXPECT_EQ(header.caption, "Bravik");
    EXPECT_EQ(header.cx, 235);
    EXPECT_EQ(header.cy, 55);
    EXPECT_EQ(header.style, DWORD{DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU});
    EXPECT_EQ(header.exStyle, 0u);
    EXPECT_EQ(header.pointSize, 9);
    EXPECT_EQ(header.weight, 0);
    EXPECT_EQ(header.italic, 0);
    EXPECT_EQ(header.charset, 0);
    // For the SS_ICON control the title is an ordinal, not a text: "#128" names the icon group
    // that IconHasFourSizesOf32Bits reads.
    ExpectItems(
        items,
        {
            {NO_ID, STATIC, "#128", 11, 17, 20, 20, true, SS_ICON},
            {NO_ID, STATIC, "Bravik", 40, 10, 119, 8, true, WS_GROUP | SS_NOPREFIX},
            {NO_ID, STATIC, "Copyright (C) 2026 Bravik", 40, 25, 119, 8, true, WS_GROUP},
            {NO_ID, STATIC, "Version " BRAVIK_PROJECT_VERSION, 40, 40, 119, 8, true, WS_GROUP},
            {IDOK, BUTTON, "OK", 178, 7, 50, 14, true, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        });
}

TEST_F(ExecutableResources, TemplatesInOrder) {
    std::vector<WORD> ids;
    ::EnumResourceNamesA(
        s_module, RT_DIALOG,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            // A resource with a numeric id is passed with that id in place of the string pointer,
            // so `name` must not be dereferenced. The vector travels through the callback's
            // LONG_PTR parameter.
            reinterpret_cast<std::vector<WORD>*>(param)->push_back(
                static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
            // FALSE would stop the enumeration after the first template.
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    EXPECT_EQ(ids, (std::vector<WORD>{100, 102, 103}));
}

TEST_F(ExecutableResources, IconHasFourSizesOf32Bits) {
    const std::vector<std::uint8_t> group = Resource(RT_GROUP_ICON, 128);
    ASSERT_GE(group.size(), 6u);
    // The group starts with three little-endian words: reserved, type and count. The count is
    // therefore in bytes 4 and 5.
    const WORD count = static_cast<WORD>(group[4] | group[5] << 8);
    ASSERT_EQ(count, 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        // Entries are 14 bytes long and follow the 6-byte header, so the third one (i = 2) starts
        // at 34.
        const std::uint8_t* entry = group.data() + 6 + 14 * i;  // GRPICONDIRENTRY
        // The width has a single byte, in which 256 does not fit and is written as 0.
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
        const WORD bits = static_cast<WORD>(entry[6] | entry[7] << 8);
        EXPECT_EQ(bits, 32);
    }
    // The order of the images in the group does not matter.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
}

TEST_F(ExecutableResources, AboutItemString) {
    char text[128] = {};
    ASSERT_GT(::LoadStringA(s_module, 101, text, sizeof text), 0);
    EXPECT_STREQ(text, "&About Bravik...");
    // Strings are stored in blocks of 16, numbered from 1: 101 / 16 + 1 = 7, the block with
    // strings 96 to 111.
    EXPECT_FALSE(Resource(RT_STRING, 101 / 16 + 1).empty()) << "in English (United States)";
}

// Administrator, DPI awareness, and Common Controls 6 (the station's fields show their grey
// hints with its edit control); nothing else.
TEST_F(ExecutableResources, ManifestRequestsAdministratorDpiAwarenessAndCommonControls6) {
    const std::vector<std::uint8_t> bytes = Resource(RT_MANIFEST, 1);
    // The manifest is searched as plain text, so attribute order, spacing and quotes must match
    // the strings below exactly.
    const std::string manifest(bytes.begin(), bytes.end());
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    for (const char* absent : {"compatibility", "supportedOS"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

TEST_F(ExecutableResources, VersionResource) {
    const std::string path = ExecutablePath();
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    // VerQueryValueA hands out pointers into `info`, so the vector must stay unchanged while they
    // are used, and they are not freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    // Only flags named in the mask are valid, so the others are left out. None, such as debug or
    // prerelease, may be set.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileOS, DWORD{VOS__WINDOWS32});
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    const std::pair<const char*, const char*> strings[] = {
        {"FileDescription", "ZR04170 ISP_V2 8 bytes"},
        {"InternalName", "ZR04170 ISP_V2 8 bytes"},
        {"OriginalFilename", "Bravik.exe"},
        {"ProductName", "Bravik"},
        {"FileVersion", "2.0.0.0"},
        {"ProductVersion", "2.0.0.0"},
    };
    for (const auto& [name, value] : strings) {
        char* text = nullptr;
        // The block's name is language 0409 and code page 04b0 (1200, Unicode) in hexadecimal, the
        // pair that the Translation value must also hold for readers to find these strings.
        const std::string query = std::string("\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(
            ::VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << name;
        EXPECT_STREQ(text, value) << name;
    }

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of words: a single language.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

// Bravik.exe started as a process: its window, its application name in a message box, its end.
TEST(ExecutableRun, StartsRefusesWithoutFileAndEndsOnClose) {
    // Quoted because CreateProcessA gets no separate program name and would otherwise split a path
    // at its spaces.
    std::string commandLine(1, '"');
    commandLine += ExecutablePath();
    commandLine += '"';
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The manifest asks for administrator rights, so with UAC on Windows this fails with
    // ERROR_ELEVATION_REQUIRED unless the test itself runs elevated.
    ASSERT_TRUE(::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process));
    HWND window = nullptr;
    const bool shown = test::WaitFor([&] {
        // "#32770" is the system's window class for dialogs; the caption tells this one from
        // others.
        window = ::FindWindowA("#32770", "ZR04170 ISP(0E8F, 310D)");
        return window && ::IsWindowVisible(window);
    });
    if (shown) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        // The search covers the whole desktop, so this shows that the window is not that of
        // another running copy.
        EXPECT_EQ(owner, process.dwProcessId);
        EXPECT_TRUE(::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);

        // The Download command without a file: the message box is titled with the file's name.
        test::Click(window, IDOK);
        const HWND box = test::WaitForOwnedDialog(window);
        ASSERT_NE(box, nullptr);
        const test::MessageBoxView view = test::ReadMessageBox(box);
        EXPECT_EQ(view.title, "Bravik");
        EXPECT_EQ(view.text, "You must select a file!");
        EXPECT_EQ(view.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(view.hasIcon) << "an error icon";
        EXPECT_TRUE(test::Dismiss(box));
    }
    // Not fatal, so that a program whose window never showed is still ended and its handles closed
    // below.
    EXPECT_TRUE(shown);
    // Closing is refused until the run's worker has ended (just after its box was dismissed),
    // so the request is repeated until the program ends.
    DWORD waited = WAIT_TIMEOUT;
    test::WaitFor([&] {
        // Posted, not sent, so the test does not wait for the dialog to handle it. Once the window
        // is gone, the post merely fails.
        if (window) ::PostMessageA(window, WM_CLOSE, 0, 0);
        waited = ::WaitForSingleObject(process.hProcess, 100);
        return waited == WAIT_OBJECT_0;
    });
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the program ends when its dialog ends";
    // A program that will not close must not outlive the test. Its exit code of 1 fails the check
    // below as well.
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 1);
    // Starts as a failure, so that an unsuccessful query is not taken for a normal end.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace
}  // namespace bravik
