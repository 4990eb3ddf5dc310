// The real station window (template 103 and its code) over the shared station model, run modally
// on a window thread of its own and driven by window messages while the test plugs and unplugs
// scripted devices: rows, counters, records, Stop while writing, the pinned checksum, the layout.
#include <gtest/gtest.h>

// clang-format off: windows.h first, the others need its types
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>

#include "download/protocol.h"
#include "flash/sha256.h"
#include "i18n/translate.h"
#include "image/hex_reader.h"
#include "support/fake_device_arrivals.h"
#include "support/gated_pause.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"
#include "tests/win32/window_helpers.h"
#include "tests/win32/window_picture.h"
#include "ui/bravik_version.h"
#include "ui/messages.h"
#include "ui/run_support.h"
#include "ui/station_texts.h"
#include "ui/texts.h"
#include "ui/win32/clipboard.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/station_dialog.h"
#include "ui/win32/win_app.h"
#include "ui/window_arguments.h"

namespace bravik {
namespace {

using test::CGatedPause;
using test::WaitFor;
using test::WindowText;

BRAVIK_ISOLATE_FLASH_LOG();

constexpr const char* HALF_WAY = "50 %";
// Three sockets as SetupAPI names them: the interface path the station opens, the device
// instance (the port; two HID ones, which differ in the prefix Windows derives from their parent
// USB device, and a USB one, which ends with its hub's port number) and what the rows show of it.
constexpr const char* PATH_A =
    R"(\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_A = R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)";
constexpr const char* SHOWN_A = "7&2A3B4C5D&0&0000";
constexpr const char* PATH_B =
    R"(\\?\hid#vid_0e8f&pid_310d#7&1f0e9d8c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_B = R"(HID\VID_0E8F&PID_310D\7&1F0E9D8C&0&0000)";
constexpr const char* SHOWN_B = "7&1F0E9D8C&0&0000";
constexpr const char* PATH_C =
    R"(\\?\hid#vid_0e8f&pid_310d#7&3c4d5e6f&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_C = R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3)";
constexpr const char* SHOWN_C = "5&1B2C3D4E&0&3";
// A failing device takes this many reports, then refuses the rest: it fails part-way, before the
// others reach the gate.
constexpr int FAIL_AFTER_WRITES = 300;
// Another firmware than SAMPLE_HEX, and one with a finding (a record whose checksum is wrong).
constexpr const char* OTHER_HEX = ":0100000042BD\n:00000001FF\n";
constexpr const char* FINDINGS_HEX = ":0100000042BE\n:00000001FF\n";

// The shared fake with devices that can be unplugged and plugged again (the script keeps its
// positions, so handles stay valid; each plug and unplug arrives as the platform's notification
// would) and a device whose writes fail after a number of them.
class CPluggablePlatform final : public CHidPlatform {
public:
    CPluggablePlatform(test::CFakeHidPlatform& inner, test::CFakeArrivalSource& arrivals)
        : m_inner(inner), m_arrivals(arrivals) {}

    void Unplug(const std::string& path) {
        {
            std::lock_guard lock(m_mutex);
            m_unplugged.insert(path);
        }
        m_arrivals.Poke();
    }
    void Plug(const std::string& path) {
        {
            std::lock_guard lock(m_mutex);
            m_unplugged.erase(path);
        }
        m_arrivals.Poke();
    }
    void FailAfter(std::uint32_t position, int writes) {
        std::lock_guard lock(m_mutex);
        m_failAfter[test::CFakeHidPlatform::HandleOf(position)] = writes;
    }
    // How often each path was opened.
    int Opens(const std::string& path) const {
        int opens = 0;
        for (const std::string& line : m_inner.Log()) opens += line == "open " + path;
        return opens;
    }

    HidGuid GetHidGuid() override { return m_inner.GetHidGuid(); }
    HidEnumeration EnumerateInterfaces(const HidGuid& guid) override {
        HidEnumeration listed = m_inner.EnumerateInterfaces(guid);
        std::lock_guard lock(m_mutex);
        std::erase_if(listed.Interfaces,
                      [&](const HidPathEntry& entry) { return m_unplugged.count(entry.Path) > 0; });
        return listed;
    }
    HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) override {
        if (IsUnplugged(path)) return {INVALID_HID_HANDLE, test::SystemError(ENOENT)};
        return m_inner.OpenPath(path, extraFlags);
    }
    HidDescription DescribePath(const std::string& path) override {
        if (IsUnplugged(path)) return {};
        return m_inner.DescribePath(path);
    }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        return m_inner.GetAttributes(handle, attributes);
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override { return m_inner.GetCaps(handle, caps); }
    HidWriteResult Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        {
            std::lock_guard lock(m_mutex);
            const auto failing = m_failAfter.find(handle);
            if (failing != m_failAfter.end() && m_writes[handle]++ >= failing->second)
                return {false, false, "write fake: the device went away"};
        }
        return m_inner.Write(handle, data, length);
    }
    HidLockResult Lock(HidHandle handle) override { return m_inner.Lock(handle); }
    void CloseHandle(HidHandle handle) override { m_inner.CloseHandle(handle); }

private:
    bool IsUnplugged(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_unplugged.count(path) > 0;
    }

    test::CFakeHidPlatform& m_inner;
    test::CFakeArrivalSource& m_arrivals;
    std::mutex m_mutex;
    std::set<std::string> m_unplugged;
    std::map<HidHandle, int> m_failAfter;
    std::map<HidHandle, int> m_writes;
};

test::FakeInterface Target(const std::string& path, const std::string& port,
                           const std::string& serial = {}) {
    test::FakeInterface item = test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH);
    item.path = path;
    item.port = port;
    item.serial = serial;
    return item;
}

// `text` between a first-strong isolate and its pop, as a name that can turn text around stands
// in a sentence.
std::string Isolate(const std::string& text) { return "\u2068" + text + "\u2069"; }

// What the clipboard holds as text (empty: none, or another program holds it).
std::string ClipboardText() {
    std::string copied;
    if (!::OpenClipboard(nullptr)) return copied;
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
            copied = Utf8FromWide(text);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return copied;
}

// What a tooltip of `dialog`'s thread says at `point` of `window`'s client area: the tool there,
// as the tooltip finds it for the mouse (empty: none).
std::string TipAt(HWND dialog, HWND window, POINT point) {
    struct Search {
        HWND window;
        POINT point;
        std::string text;
    } search{window, point, {}};
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(dialog, nullptr),
        [](HWND tips, LPARAM param) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(param);
            if (test::ClassName(tips) != "tooltips_class32") return TRUE;
            TTHITTESTINFOW hit{};
            hit.hwnd = search.window;
            hit.pt = search.point;
            hit.ti.cbSize = sizeof hit.ti;
            if (!::SendMessageW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit))) return TRUE;
            wchar_t text[1024] = {};
            hit.ti.lpszText = text;
            ::SendMessageW(tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&hit.ti));
            search.text = Utf8FromWide(text);
            return search.text.empty();
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// The middle of a rectangle.
POINT Middle(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class CTestApp final : public CWinApp {};

// The real window, with its bell counted instead of sounded, and the question before a started
// station closes answered yes without a box unless a test asks to see the box.
class CCountingStationDlg final : public CStationDlg {
public:
    CCountingStationDlg(StationOptions options, bool startAtOnce, flash::SessionSeams seams,
                        std::atomic<int>& rings, bool realQuestion)
        : CStationDlg(std::move(options), startAtOnce, std::move(seams)),
          m_rings(rings),
          m_bRealQuestion(realQuestion) {}

protected:
    void RingBell() override { ++m_rings; }
    bool AskToClose() override { return m_bRealQuestion ? CStationDlg::AskToClose() : true; }

private:
    std::atomic<int>& m_rings;
    bool m_bRealQuestion;
};

// The control of `window`'s thread that has the keyboard.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// A key pressed and released where the keyboard is, as the window's message loop gets it.
void PressKey(HWND window, WPARAM key) {
    const HWND focus = FocusOf(window);
    ::PostMessageW(focus ? focus : window, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus ? focus : window, WM_KEYUP, key, 0xC0000001u);
}

// Whether the static control's text fits it (every line shown, wrapped as the control wraps it).
bool TextFits(HWND control) {
    RECT client;
    ::GetClientRect(control, &client);
    const std::wstring text = WideFromUtf8(WindowText(control));
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, client.right, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return needed.bottom <= client.bottom && needed.right <= client.right;
}

// One row of the list as the window shows it.
struct ShownRow {
    std::vector<std::string> cells;
    int icon = -1;
};

class StationDialogTest : public ::testing::Test {
protected:
    StationDialogTest() {
        m_fake.SetInterfaces(
            {Target(PATH_A, PORT_A), Target(PATH_B, PORT_B), Target(PATH_C, PORT_C)});
        // Only what a test plugs in is there.
        for (const char* path : {PATH_A, PATH_B, PATH_C}) m_platform.Unplug(path);
        m_hex = m_dir.Write("firmware.hex", test::SAMPLE_HEX);
        m_checksum = ImageChecksum(ReadHexFile(m_hex));
    }

    flash::SessionSeams Seams() {
        flash::SessionSeams seams;
        seams.Job.Platform = &m_platform;
        seams.Job.Pause = &m_pause;
        seams.MakeArrivals = m_arrivals.Factory();
        return seams;
    }

    StationOptions Options() const {
        StationOptions options;
        options.HexPath = m_hex;
        options.Flash.LogPath = (m_dir.path() / "flash-log.jsonl").string();
        return options;
    }

    void Open(StationOptions options, bool startAtOnce) {
        m_hWnd = m_dialog.Start(
            [this, options = std::move(options), startAtOnce] {
                CTestApp app;
                CCountingStationDlg dialog(options, startAtOnce, Seams(), m_rings, m_bRealQuestion);
                if (m_keys) dialog.Station().SetKeyRing(*m_keys);
                app.m_pMainWnd = &dialog;
                return dialog.DoModal();
            },
            WideFromUtf8(i18n::Tr(STATION_CAPTION)));
        ASSERT_NE(m_hWnd, nullptr);
    }

    void TearDown() override {
        m_pause.Set(true);  // transfers held at the gate end, so that the window can close
        m_dialog.End();
    }

    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    std::string Text(int id) const { return WindowText(Item(id)); }
    bool Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }
    bool Focused(int id) const { return FocusOf(m_hWnd) == Item(id); }
    // A left click in the middle of a control, as the mouse's messages come to it (the control
    // takes the keyboard, and a button reports its click).
    void ClickWithMouse(int id) const {
        RECT rect;
        ::GetClientRect(Item(id), &rect);
        const LPARAM middle = MAKELPARAM(rect.right / 2, rect.bottom / 2);
        ::PostMessageW(Item(id), WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::PostMessageW(Item(id), WM_LBUTTONUP, 0, middle);
    }

    std::vector<ShownRow> Rows() const {
        const HWND list = Item(IDC_STATION_ROWS);
        std::vector<ShownRow> rows;
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            ShownRow row;
            for (int column = 0; column < ROW_COLUMNS; ++column)
                row.cells.push_back(Cell(list, item, column));
            LVITEMW lvItem{};
            lvItem.mask = LVIF_IMAGE;
            lvItem.iItem = item;
            ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvItem));
            row.icon = lvItem.iImage;
            rows.push_back(std::move(row));
        }
        return rows;
    }
    std::vector<std::string> Records() const {
        const HWND list = Item(IDC_STATION_RECORDS);
        std::vector<std::string> records;
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) records.push_back(Cell(list, item, 0));
        return records;
    }
    static std::string Cell(HWND list, int item, int column) {
        wchar_t text[512] = {};
        LVITEMW lvItem{};
        lvItem.iSubItem = column;
        lvItem.pszText = text;
        lvItem.cchTextMax = 512;
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                       reinterpret_cast<LPARAM>(&lvItem));
        return Utf8FromWide(text);
    }
    // A cell's rectangle in the list's client area.
    static RECT CellRect(HWND list, int item, int column) {
        RECT rect{};
        rect.top = column;
        rect.left = LVIR_BOUNDS;
        ::SendMessageW(list, column ? LVM_GETSUBITEMRECT : LVM_GETITEMRECT,
                       static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect));
        if (column == 0)
            rect.right =
                rect.left + static_cast<LONG>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        return rect;
    }
    // Whether the cell is in sight whole, at least `least` pixels wide, without scrolling.
    static bool InSight(HWND list, int item, int column, int least) {
        RECT client, cell = CellRect(list, item, column);
        ::GetClientRect(list, &client);
        return cell.left >= 0 && cell.right <= client.right && cell.right - cell.left >= least;
    }
    // The row of port `port`, or an empty row when none shows it.
    ShownRow RowOf(const std::string& port) const {
        for (ShownRow& row : Rows())
            if (row.cells[ROW_PORT] == port) return row;
        return {};
    }
    // Whether the row of `port` shows `state`: its icon, and its word in the operator's language.
    bool RowIs(const std::string& port, StationRowState state) const {
        const ShownRow row = RowOf(port);
        StationRow shown;
        shown.State = state;
        return !row.cells.empty() && row.icon == StationStateIcon(state) &&
               row.cells[ROW_STATE].rfind(i18n::Tr(StationStateText(shown)), 0) == 0;
    }
    static std::string Counters(unsigned passed, unsigned failed, unsigned total) {
        return FillText(STATION_COUNTERS,
                        {std::to_string(passed), std::to_string(failed), std::to_string(total)});
    }
    // The loaded file's SHA-256, as sha256sum gives it.
    std::string FileSha256() const {
        std::ifstream file(m_hex, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        return flash::Sha256Hex(std::as_bytes(std::span(bytes.data(), bytes.size())));
    }
    std::string ChecksumText(std::uint16_t checksum) const {
        char text[8];
        std::snprintf(text, sizeof text, "%.4X", unsigned{checksum});
        return text;
    }

    test::CFakeHidPlatform m_fake;
    test::CFakeArrivalSource m_arrivals;
    CPluggablePlatform m_platform{m_fake, m_arrivals};
    CGatedPause m_pause;
    test::TempDir m_dir;
    std::string m_hex;
    std::uint16_t m_checksum = 0;
    HWND m_hWnd = nullptr;
    std::atomic<int> m_rings{0};
    bool m_bRealQuestion = false;          // the close question in its box (else answered yes)
    std::optional<flash::KeyRing> m_keys;  // the station's keys, when not the machine's
    test::CDialogThread m_dialog;          // last: ends before what the window uses goes
};

TEST_F(StationDialogTest, ThreeDevicesOneFailingPartWayShowRowsCountersAndRecords) {
    m_pause.Set(false);
    m_platform.FailAfter(1, FAIL_AFTER_WRITES);
    for (const char* path : {PATH_A, PATH_B, PATH_C}) m_platform.Plug(path);
    Open(Options(), true);
    EXPECT_EQ(Text(IDC_STATION_FILE).find("firmware.hex") != std::string::npos, true)
        << Text(IDC_STATION_FILE);
    EXPECT_EQ(Text(IDC_STATION_CHECKSUM), ChecksumText(m_checksum));

    // Mid-run: two rows writing at half-way, the failing one failed with its reason.
    ASSERT_TRUE(WaitFor([&] {
        return RowIs(SHOWN_A, StationRowState::Writing) &&
               RowOf(SHOWN_A).cells[ROW_PROGRESS] == HALF_WAY &&
               RowIs(SHOWN_C, StationRowState::Writing) &&
               RowOf(SHOWN_C).cells[ROW_PROGRESS] == HALF_WAY &&
               RowIs(SHOWN_B, StationRowState::Failed);
    })) << Text(IDC_STATION_STATUS);
    EXPECT_EQ(Rows().size(), 3u);
    // The node, an interface path, by the instance it carries: its port's.
    EXPECT_EQ(RowOf(SHOWN_A).cells[ROW_NODE], SHOWN_A);
    EXPECT_NE(RowOf(SHOWN_B).cells[ROW_STATE], STATION_STATE_FAILED)
        << "the reason follows the word";
    EXPECT_EQ(Text(IDC_STATION_COUNTERS), Counters(0, 1, 1));
    EXPECT_FALSE(Enabled(IDC_STATION_START));
    EXPECT_TRUE(Enabled(IDC_STATION_STOP));
    // The failed row and its record come from two reports of the session: wait for both.
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1u; }));
    EXPECT_NE(Records()[0].find(SHOWN_B), std::string::npos) << Records()[0];

    m_pause.Set(true);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATION_COUNTERS) == Counters(2, 1, 3); }))
        << Text(IDC_STATION_COUNTERS);
    ASSERT_TRUE(WaitFor([&] {
        return RowIs(SHOWN_A, StationRowState::Success) && RowIs(SHOWN_C, StationRowState::Success);
    }));
    EXPECT_EQ(RowOf(SHOWN_A).cells[ROW_PROGRESS], "100 %");
    EXPECT_FALSE(RowOf(SHOWN_A).cells[ROW_SECONDS].empty());
    EXPECT_TRUE(RowIs(SHOWN_B, StationRowState::Failed)) << "a row stays until its device goes";
    EXPECT_TRUE(WaitFor([&] { return Records().size() == 3u; }));
    for (const std::string& record : Records())
        EXPECT_NE(record.find(ChecksumText(m_checksum)), std::string::npos) << record;
    EXPECT_NE(Text(IDC_STATION_LOG).find("flash-log.jsonl"), std::string::npos);
    EXPECT_EQ(m_rings.load(), 1) << "the bell rang once, for the one failure";
}

// Every label and command in the operator's language, each within its control, with two rows (one
// flashed, one failed with its reason) and their records; with BRAVIK_LANGUAGE_SCREENSHOTS naming a
// folder, the window is saved there as win32-station-<language>.png.
TEST_F(StationDialogTest, TextsInEveryLanguageFit) {
    m_platform.FailAfter(1, FAIL_AFTER_WRITES);
    for (const char* language : {"de", "zh_CN"}) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        m_platform.Plug(PATH_A);
        m_platform.Plug(PATH_B);
        Open(Options(), true);
        EXPECT_TRUE(WaitFor([&] {
            return RowIs(SHOWN_A, StationRowState::Success) &&
                   RowIs(SHOWN_B, StationRowState::Failed) && Records().size() == 2u;
        }));
        EXPECT_EQ(Text(IDC_STATION_START), i18n::Tr(STATION_START));
        EXPECT_EQ(test::ClippedTexts(m_hWnd), std::vector<std::string>());
        EXPECT_TRUE(test::SaveLanguageScreenshot(m_hWnd, std::string("win32-station-") + language));
        m_dialog.End();
        m_platform.Unplug(PATH_A);
        m_platform.Unplug(PATH_B);
    }
    i18n::SetCurrentLanguage("en");
}

TEST_F(StationDialogTest, ReplugIsFlashedAgainAndUnplugRemovesItsRow) {
    m_platform.Plug(PATH_A);
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    EXPECT_EQ(Text(IDC_STATION_COUNTERS), Counters(1, 0, 1));

    m_platform.Unplug(PATH_A);
    ASSERT_TRUE(WaitFor([&] { return Rows().empty(); }));
    EXPECT_EQ(Text(IDC_STATION_COUNTERS), Counters(1, 0, 1)) << "the counters stay";

    m_platform.Plug(PATH_A);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATION_COUNTERS) == Counters(2, 0, 2); }))
        << Text(IDC_STATION_COUNTERS);
    EXPECT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(m_platform.Opens(PATH_A), 2);
    EXPECT_TRUE(WaitFor([&] { return Records().size() == 2u; }));
}

TEST_F(StationDialogTest, StopWhileWritingLetsTheTransferFinishAndHoldsTheWindow) {
    m_pause.Set(false);
    m_platform.Plug(PATH_A);
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] {
        return RowOf(SHOWN_A).cells.size() && RowOf(SHOWN_A).cells[ROW_PROGRESS] == HALF_WAY;
    }));

    test::Click(m_hWnd, IDC_STATION_STOP);
    ASSERT_TRUE(WaitFor([&] { return !Enabled(IDC_STATION_STOP); }));
    // Closing is refused while the device is written; the status line says why.
    ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATION_STATUS) == STATION_CLOSE_REFUSED; }))
        << Text(IDC_STATION_STATUS);
    EXPECT_TRUE(::IsWindow(m_hWnd));
    // No new device is taken after Stop.
    m_platform.Plug(PATH_B);

    m_pause.Set(true);
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    EXPECT_EQ(Text(IDC_STATION_COUNTERS), Counters(1, 0, 1));
    ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_hWnd); }));
    EXPECT_EQ(m_dialog.Join(), IDCANCEL);
    EXPECT_EQ(m_platform.Opens(PATH_B), 0);
}

// A log-off or shutdown asked while a device is written is refused (with a reason for Windows'
// screen) until the transfer is over, and allowed then.
TEST_F(StationDialogTest, LogOffWhileWritingWaitsForTheTransfer) {
    m_pause.Set(false);
    m_platform.Plug(PATH_A);
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] {
        return RowOf(SHOWN_A).cells.size() && RowOf(SHOWN_A).cells[ROW_PROGRESS] == HALF_WAY;
    }));
    EXPECT_EQ(::SendMessageW(m_hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_TRUE(::IsWindow(m_hWnd));

    m_pause.Set(true);
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    EXPECT_TRUE(WaitFor(
        [&] { return ::SendMessageW(m_hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE; }));
}

// Start, Stop and Close answer their mnemonics (Alt+S, Alt+T, Alt+C), as the dialog manager
// finds them.
TEST_F(StationDialogTest, StartStopAndCloseAnswerTheirMnemonics) {
    m_pause.Set(false);
    m_platform.Plug(PATH_A);
    Open(Options(), false);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_START); }));
    auto altKey = [&](char key) {
        // WM_SYSCHAR with the Alt bit, as the keyboard sends it to the window with the focus.
        ::PostMessageW(::GetDlgItem(m_hWnd, IDC_STATION_START), WM_SYSCHAR, key, 1 << 29);
    };
    altKey('s');
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Writing); }));
    altKey('t');
    EXPECT_TRUE(WaitFor([&] { return !Enabled(IDC_STATION_STOP); }));
    m_pause.Set(true);
    EXPECT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    altKey('c');
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_hWnd); }));
    EXPECT_EQ(m_dialog.Join(), IDCANCEL);
}

// The command line's pin refuses another image, with both values shown; its field shows it
// read-only, and a field emptied all the same pins nothing new. Start stays there (the refusal
// is said, and recorded, each time): opening the approved file is all it takes.
TEST_F(StationDialogTest, CommandLinePinIsLockedAndRefusesTheOtherImage) {
    m_platform.Plug(PATH_A);
    const auto other = static_cast<std::uint16_t>(m_checksum ^ 0x1111);
    StationOptions options = Options();
    options.Flash.Expected = other;
    Open(options, true);  // from the command line: refused
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1u; }));
    const std::string refused = Text(IDC_STATION_STATUS);
    EXPECT_EQ(refused,
              FillText(REASON_CHECKSUM_REFUSED, {ChecksumText(m_checksum), ChecksumText(other)}));
    EXPECT_EQ(Text(IDC_STATION_EXPECTED), ChecksumText(other));
    EXPECT_NE(::GetWindowLongW(Item(IDC_STATION_EXPECTED), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_TRUE(Enabled(IDC_STATION_START));
    EXPECT_TRUE(Focused(IDC_STATION_START));
    // A refusal is of no device: its record leaves no gap where a port would be.
    EXPECT_EQ(Records()[0].find("    "), std::string::npos) << Records()[0];

    test::SetWindowTextUtf8(Item(IDC_STATION_EXPECTED), "");
    PressKey(m_hWnd, VK_RETURN);  // Start has the keyboard
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 2u; }));
    EXPECT_EQ(Text(IDC_STATION_EXPECTED), ChecksumText(other));
    EXPECT_EQ(Text(IDC_STATION_STATUS), refused);
    EXPECT_TRUE(::IsWindow(m_hWnd));
    EXPECT_TRUE(Focused(IDC_STATION_START)) << "the keyboard stays on Start, never on Close";
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_EQ(m_platform.Opens(PATH_A), 0);
}

// A pin typed in the window: other than the file's, it refuses the start; one that cannot be
// read pins nothing and is refused too; the file's own (in any case) starts.
TEST_F(StationDialogTest, TypedPinOtherThanTheFilesIsRefused) {
    m_platform.Plug(PATH_A);
    const auto other = static_cast<std::uint16_t>(m_checksum ^ 0x1111);
    Open(Options(), false);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATION_STATUS).empty(); }));
    EXPECT_EQ(::GetWindowLongW(Item(IDC_STATION_EXPECTED), GWL_STYLE) & ES_READONLY, 0);
    const struct {
        std::string typed;
        bool starts;
    } cases[] = {
        {"XYZ", false},
        {ChecksumText(other), false},
        {"0x" + ChecksumText(m_checksum), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::SetWindowTextUtf8(Item(IDC_STATION_EXPECTED), c.typed);
        test::Click(m_hWnd, IDC_STATION_START);
        if (c.starts) {
            EXPECT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
        } else {
            EXPECT_TRUE(WaitFor([&] {
                return Text(IDC_STATION_STATUS).find(c.typed) != std::string::npos;
            })) << Text(IDC_STATION_STATUS);
            EXPECT_FALSE(Enabled(IDC_STATION_STOP));
            EXPECT_EQ(m_platform.Opens(PATH_A), 0);
        }
    }
}

// A file with findings is listed with them, counted, and never started: asked to at once, and at
// each Start, it is refused and recorded.
// Signed firmware at the station: the file's SHA-256 (shortened) and what its signature says; a
// refused signature refuses Start with the reason in the status line and a record, and nobody is
// asked to send it anyway.
TEST_F(StationDialogTest, ARefusedSignatureIsShownAndRefusedWithoutAQuestion) {
    m_keys = test::TableKeys();
    m_platform.Plug(PATH_A);
    Open(Options(), true);  // no signature beside the file
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1u; }));
    EXPECT_EQ(Text(IDC_STATION_SIGNATURE), "Signature: no signature");
    EXPECT_EQ(Text(IDC_STATION_SHA256).size(), 16u + std::string(SHA256_ELLIPSIS).size());
    EXPECT_TRUE(Enabled(IDC_STATION_COPY_SHA256));
    EXPECT_NE(Text(IDC_STATION_STATUS).find("no signature; nothing was sent"), std::string::npos)
        << Text(IDC_STATION_STATUS);
    EXPECT_EQ(test::FindOwnedDialog(m_hWnd), nullptr) << "never asked";
    EXPECT_NE(Records()[0].find("refused"), std::string::npos) << Records()[0];
    const auto logged = test::ReadLogRecords(m_dir.path() / "flash-log.jsonl");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["signature"], "no signature");
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_EQ(m_platform.Opens(PATH_A), 0);
}

TEST_F(StationDialogTest, FileWithFindingsIsListedCountedAndRefused) {
    m_platform.Plug(PATH_A);
    StationOptions options = Options();
    options.HexPath = m_dir.Write("findings.hex", FINDINGS_HEX);
    Open(options, true);
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1u; }));
    EXPECT_EQ(Text(IDC_STATION_FINDINGS_LABEL), FillText(STATION_FINDINGS_COUNT, {"1"}));
    EXPECT_EQ(::SendMessageW(Item(IDC_STATION_FINDINGS), LB_GETCOUNT, 0, 0), 1);
    EXPECT_NE(Text(IDC_STATION_STATUS).find("has findings"), std::string::npos)
        << Text(IDC_STATION_STATUS);
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    test::Click(m_hWnd, IDC_STATION_START);
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 2u; }));
    for (const std::string& record : Records())
        EXPECT_NE(record.find("refused"), std::string::npos) << record;
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_EQ(m_platform.Opens(PATH_A), 0);
}

// The station stops by itself, and says why: after the target count, and when the file changes
// on disk (the window's timer is what lets the model notice).
TEST_F(StationDialogTest, StationStopsByItselfAtTheCountAndWhenTheFileChanges) {
    for (const char* path : {PATH_A, PATH_B, PATH_C}) m_platform.Plug(path);
    StationOptions options = Options();
    options.Flash.Count = 2;
    Open(options, true);
    ASSERT_TRUE(WaitFor([&] {
        return Text(IDC_STATION_STATUS) == FillText(STATION_TARGET_REACHED, {"2", "2"});
    })) << Text(IDC_STATION_STATUS);
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_EQ(Text(IDC_STATION_COUNTERS),
              Counters(2, 0, 2) + "   " + FillText(STATION_OF_TARGET, {"2", "2"}));

    test::SetWindowTextUtf8(Item(IDC_STATION_TARGET), "");
    test::Click(m_hWnd, IDC_STATION_START);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_STOP); }));
    m_dir.Write("firmware.hex", OTHER_HEX);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATION_STATUS) == STATION_FILE_CHANGED; }))
        << Text(IDC_STATION_STATUS);
    EXPECT_FALSE(Enabled(IDC_STATION_STOP));
    EXPECT_NE(Text(IDC_STATION_CHECKSUM), ChecksumText(m_checksum)) << "loaded again";
    // The line says to Start again: Start is there, and has the keyboard; the whole line shows.
    EXPECT_TRUE(Enabled(IDC_STATION_START));
    EXPECT_TRUE(WaitFor([&] { return Focused(IDC_STATION_START); }));
    EXPECT_TRUE(WaitFor([&] { return TextFits(Item(IDC_STATION_STATUS)); }));

    // Gone: why, in one line that fits (no line of a box's layout), and nothing to Start.
    ASSERT_TRUE(std::filesystem::remove(m_hex));
    ASSERT_TRUE(WaitFor([&] { return !Enabled(IDC_STATION_START); }));
    const std::string gone = Text(IDC_STATION_STATUS);
    EXPECT_NE(gone.find("firmware.hex"), std::string::npos) << gone;
    EXPECT_EQ(gone.find_first_of("\r\n"), std::string::npos) << gone;
    EXPECT_TRUE(WaitFor([&] { return TextFits(Item(IDC_STATION_STATUS)); }));
    EXPECT_TRUE(WaitFor([&] { return Focused(IDC_STATION_OPEN); }));
}

// The keyboard follows the command of the moment, never Close: Enter on Stop stops, and the next
// Enter starts again instead of closing the window (while the last transfer still runs, Start
// says so and starts nothing).
TEST_F(StationDialogTest, TheKeyboardFollowsTheCommandOfTheMomentNeverClose) {
    m_pause.Set(false);
    m_platform.Plug(PATH_A);
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] {
        return RowOf(SHOWN_A).cells.size() && RowOf(SHOWN_A).cells[ROW_PROGRESS] == HALF_WAY;
    }));
    EXPECT_TRUE(Focused(IDC_STATION_STOP));
    PressKey(m_hWnd, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !Enabled(IDC_STATION_STOP); }));
    EXPECT_TRUE(WaitFor([&] { return Focused(IDC_STATION_START); }));
    PressKey(m_hWnd, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATION_STATUS) == STATION_STILL_FINISHING; }))
        << Text(IDC_STATION_STATUS);
    EXPECT_TRUE(::IsWindow(m_hWnd));

    m_pause.Set(true);
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_OPEN); }));
    PressKey(m_hWnd, VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_STOP); })) << Text(IDC_STATION_STATUS);
    EXPECT_TRUE(::IsWindow(m_hWnd));
}

// Esc (or Close) on a started station asks first: No keeps it taking devices, Yes closes it.
TEST_F(StationDialogTest, EscAsksBeforeAStartedStationCloses) {
    m_bRealQuestion = true;
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_STOP); }));
    for (const int answer : {IDNO, IDYES}) {
        PressKey(m_hWnd, VK_ESCAPE);
        const HWND box = test::WaitForOwnedDialog(m_hWnd);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(test::ReadMessageBox(box).text, STATION_CLOSE_QUESTION);
        EXPECT_TRUE(test::Dismiss(box, answer));
        if (answer == IDNO) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(200));  // a few ticks: not measured
            EXPECT_TRUE(::IsWindow(m_hWnd));
            EXPECT_TRUE(Enabled(IDC_STATION_STOP)) << "still taking devices";
        }
    }
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_hWnd); }));
    EXPECT_EQ(m_dialog.Join(), IDCANCEL);
}

// Opened with no file (the main window's box empty): a line says what to do, and Open has the
// keyboard; the empty fields show what empty means.
TEST_F(StationDialogTest, WithoutAFileAHintSaysWhatToDo) {
    StationOptions options = Options();
    options.HexPath.clear();
    Open(options, false);
    EXPECT_EQ(Text(IDC_STATION_STATUS), STATION_NO_FILE_HINT);
    EXPECT_FALSE(Enabled(IDC_STATION_START));
    EXPECT_TRUE(Enabled(IDC_STATION_OPEN));
    EXPECT_TRUE(Focused(IDC_STATION_OPEN));
    EXPECT_EQ(Text(IDC_STATION_FINDINGS_LABEL), STATION_FINDINGS_NONE);
    for (const int id : {IDC_STATION_EXPECTED, IDC_STATION_TARGET}) {
        wchar_t cue[32] = {};
        EXPECT_TRUE(::SendMessageW(Item(id), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 32))
            << "the edit control of Common Controls 6 shows a cue";
        EXPECT_EQ(Utf8FromWide(cue), STATION_TARGET_NONE);
    }
}

// Enter in a field takes its value, as leaving it does, and starts nothing: spaces go, and the
// value shows as the station reads it.
TEST_F(StationDialogTest, EnterInAFieldTakesItsValue) {
    m_platform.Plug(PATH_A);
    Open(Options(), false);
    std::string lower = "0x" + ChecksumText(m_checksum);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        int id;
        std::string typed, shown;
    } cases[] = {{IDC_STATION_EXPECTED, lower, ChecksumText(m_checksum)},
                 {IDC_STATION_TARGET, " 007", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ::PostMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(c.id)), TRUE);
        ASSERT_TRUE(WaitFor([&] { return Focused(c.id); }));
        test::SetWindowTextUtf8(Item(c.id), c.typed);
        PressKey(m_hWnd, VK_RETURN);
        EXPECT_TRUE(WaitFor([&] { return Text(c.id) == c.shown; })) << Text(c.id);
        EXPECT_FALSE(Enabled(IDC_STATION_STOP)) << "nothing started";
    }
    EXPECT_EQ(m_platform.Opens(PATH_A), 0);
}

// Enter in a field after Stop was clicked with the mouse takes the field and ends nothing: the
// dialog manager would otherwise press the button the mouse left as the default (Close among
// them).
TEST_F(StationDialogTest, EnterInAFieldAfterAClickedStopKeepsTheWindow) {
    // The ways the keyboard comes to the field: the mouse, its mnemonic (Alt+E), the dialog
    // manager's own moves.
    const struct {
        const char* name;
        std::function<void()> focus;
    } ways[] = {
        {"clicked", [&] { ClickWithMouse(IDC_STATION_EXPECTED); }},
        {"mnemonic", [&] { ::PostMessageW(Item(IDC_STATION_START), WM_SYSCHAR, 'e', 1 << 29); }},
        {"moved through Close, which the dialog manager makes the default on its way",
         [&] {
             ::PostMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
             ::PostMessageW(m_hWnd, WM_NEXTDLGCTL,
                            reinterpret_cast<WPARAM>(Item(IDC_STATION_EXPECTED)), TRUE);
         }},
        {"moved",
         [&] {
             ::PostMessageW(m_hWnd, WM_NEXTDLGCTL,
                            reinterpret_cast<WPARAM>(Item(IDC_STATION_EXPECTED)), TRUE);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Open(Options(), true);
        ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_STOP); }));
        ClickWithMouse(IDC_STATION_STOP);
        ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_EXPECTED); }));
        way.focus();
        ASSERT_TRUE(WaitFor([&] { return Focused(IDC_STATION_EXPECTED); }));
        test::SetWindowTextUtf8(Item(IDC_STATION_EXPECTED), " 0x" + ChecksumText(m_checksum));
        PressKey(m_hWnd, VK_RETURN);
        EXPECT_TRUE(WaitFor([&] { return Text(IDC_STATION_EXPECTED) == ChecksumText(m_checksum); }))
            << Text(IDC_STATION_EXPECTED);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a close would be done
        ASSERT_TRUE(::IsWindow(m_hWnd)) << "Enter closed the station";
        EXPECT_TRUE(Focused(IDC_STATION_EXPECTED));
        EXPECT_FALSE(Enabled(IDC_STATION_STOP)) << "nothing started";
        m_dialog.End();
    }
}

// Names as unkind as devices give them: a serial number of 63 characters (the most the kernel
// takes), one with ESC and BEL, one with a right-to-left override, on three sockets whose ports
// are long device instances. Each row shows its port short and distinct, its serial escaped as
// `bravik-cli list` shows it, cut and isolated from the words around it, the whole of each in a
// tooltip; the bar, the state and the seconds stay in sight at the window's size, and the room a
// wider window gains goes to the names still cut as well as to the state.
TEST_F(StationDialogTest, LongAndHostileNamesLeaveEveryColumnInSight) {
    const std::string longest = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-";
    ASSERT_EQ(longest.size(), 63u);
    const struct {
        const char *path, *port, *shown, *node;  // the node: its path's instance
        std::string serial, serialShown, serialWhole;
    } plugs[] = {
        {PATH_A, PORT_A, SHOWN_A, SHOWN_A, longest, "0123456789ABCDEF\u2026", longest},
        {PATH_B, PORT_B, SHOWN_B, SHOWN_B, "A\x1b[31mB\x07", R"(A\x1b[31mB\x07)",
         R"(A\x1b[31mB\x07)"},
        // The override ends with the serial: the parenthesis after it stays where it is.
        {PATH_C, PORT_C, SHOWN_C, "7&3C4D5E6F&0&0000", "SN\u202e-9876", Isolate("SN\u202e-9876"),
         Isolate("SN\u202e-9876")},
    };
    m_fake.SetInterfaces({Target(PATH_A, PORT_A, plugs[0].serial),
                          Target(PATH_B, PORT_B, plugs[1].serial),
                          Target(PATH_C, PORT_C, plugs[2].serial)});
    for (const auto& plug : plugs) m_platform.Plug(plug.path);
    m_pause.Set(false);
    Open(Options(), true);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& plug : plugs)
            if (RowOf(plug.shown).cells.empty() ||
                RowOf(plug.shown).cells[ROW_PROGRESS] != HALF_WAY)
                return false;
        return true;
    }));
    const HWND list = Item(IDC_STATION_ROWS);
    const std::vector<ShownRow> rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& plug = *std::find_if(std::begin(plugs), std::end(plugs), [&](const auto& p) {
            return rows[i].cells[ROW_PORT] == p.shown;
        });
        SCOPED_TRACE(plug.shown);
        const int item = static_cast<int>(i);
        EXPECT_EQ(rows[i].cells[ROW_NODE],
                  FillText(STATION_NODE_SERIAL, {plug.node, plug.serialShown}));
        for (const std::string& cell : rows[i].cells)
            EXPECT_EQ(
                std::count_if(cell.begin(), cell.end(), [](char c) { return c > 0 && c < 0x20; }),
                0)
                << cell;
        EXPECT_EQ(TipAt(m_hWnd, list, Middle(CellRect(list, item, ROW_PORT))), plug.port);
        EXPECT_EQ(TipAt(m_hWnd, list, Middle(CellRect(list, item, ROW_NODE))),
                  FillText(STATION_NODE_SERIAL, {plug.path, plug.serialWhole}));
        // A bar needs room for its percentage, a state for its word.
        EXPECT_TRUE(InSight(list, item, ROW_PROGRESS, 40));
        EXPECT_TRUE(InSight(list, item, ROW_STATE, 60));
        EXPECT_TRUE(InSight(list, item, ROW_SECONDS, 20));
    }
    EXPECT_EQ(rows.size(), 3u);

    const auto width = [&](int column) {
        return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
    };
    const int node = width(ROW_NODE), state = width(ROW_STATE), port = width(ROW_PORT);
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left + 300,
                   window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(WaitFor([&] { return width(ROW_STATE) > state; }));
    EXPECT_GT(width(ROW_NODE), node) << "the node was cut: it gains room too";
    EXPECT_EQ(width(ROW_PORT), port) << "the short ports had their room";
    m_pause.Set(true);
}

// A pin on the file's SHA-256 shows as the SHA-256 line shows it: its first 16 digits and an
// ellipsis, the whole value on hover (the field disabled too, while started), with the keyboard
// and for its Copy.
TEST_F(StationDialogTest, ASha256PinShowsShortenedAndWholeOnHoverKeyboardAndCopy) {
    const std::string sha256 = FileSha256();
    const std::string shortened = sha256.substr(0, 16) + "\u2026";
    StationOptions options = Options();
    options.Flash.ExpectedSha256 = sha256;
    Open(options, false);
    const HWND field = Item(IDC_STATION_EXPECTED);
    EXPECT_EQ(Text(IDC_STATION_EXPECTED), shortened);
    RECT rect;
    ::GetClientRect(field, &rect);
    EXPECT_TRUE(WaitFor([&] { return TipAt(m_hWnd, field, Middle(rect)) == sha256; }));
    test::Click(m_hWnd, IDC_STATION_COPY_PIN);
    EXPECT_TRUE(WaitFor([&] { return ClipboardText() == sha256; })) << ClipboardText();

    ::PostMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_STATION_EXPECTED) == sha256; }))
        << Text(IDC_STATION_EXPECTED);
    test::Click(m_hWnd, IDC_STATION_START);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_STATION_STOP); })) << Text(IDC_STATION_STATUS);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_STATION_EXPECTED) == shortened; }));
    EXPECT_FALSE(Enabled(IDC_STATION_EXPECTED));
    ::GetWindowRect(field, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(TipAt(m_hWnd, m_hWnd, Middle(rect)), sha256) << "over the disabled field";
    EXPECT_TRUE(Enabled(IDC_STATION_COPY_PIN));
}

// A pin typed or pasted with spaces around it loses none of its digits to the field's limit.
TEST_F(StationDialogTest, SpacesAroundAPastedPinTakeNoDigitsPlace) {
    Open(Options(), false);
    const std::string sha256 = FileSha256();
    ::PostMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_STATION_EXPECTED)),
                   TRUE);
    ASSERT_TRUE(WaitFor([&] { return Focused(IDC_STATION_EXPECTED); }));
    // Pasted as an operator pastes it (the field's own limit, where it has one, cuts a paste).
    ASSERT_TRUE(CopyToClipboard(m_hWnd, "   " + sha256 + " \t "));
    ::SendMessageW(Item(IDC_STATION_EXPECTED), WM_PASTE, 0, 0);
    PressKey(m_hWnd, VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_STATION_EXPECTED) == sha256; }))
        << Text(IDC_STATION_EXPECTED);
    EXPECT_EQ(Text(IDC_STATION_STATUS), STATION_READY) << "the file's own SHA-256, taken";
}

TEST_F(StationDialogTest, RowsRecordsAndFindingsGrowWithTheWindow) {
    Open(Options(), false);
    auto height = [&](int id) {
        RECT rect;
        ::GetWindowRect(Item(id), &rect);
        return rect.bottom - rect.top;
    };
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int rows = height(IDC_STATION_ROWS);
    const int records = height(IDC_STATION_RECORDS);
    auto width = [&](int id) {
        RECT rect;
        ::GetWindowRect(Item(id), &rect);
        return rect.right - rect.left;
    };
    const int findings = width(IDC_STATION_FINDINGS);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left + 200,
                   window.bottom - window.top + 200, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(WaitFor([&] { return height(IDC_STATION_ROWS) > rows; }));
    EXPECT_GT(height(IDC_STATION_RECORDS), records);
    EXPECT_GT(width(IDC_STATION_FINDINGS), findings);
    // A file without findings: its list says so in its label, and has no scroll bar.
    EXPECT_EQ(Text(IDC_STATION_FINDINGS_LABEL), STATION_FINDINGS_NONE);
    EXPECT_EQ(::GetWindowLongW(Item(IDC_STATION_FINDINGS), GWL_STYLE) & WS_VSCROLL, 0);
    RECT close, client;
    ::GetWindowRect(Item(IDCANCEL), &close);
    ::GetWindowRect(m_hWnd, &client);
    EXPECT_LT(client.bottom - close.bottom, 40) << "Close stays at the bottom";
    // Never smaller than the template makes it.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(m_hWnd, &client);
    EXPECT_GE(client.right - client.left, window.right - window.left);
}

// Results are told by colour too: a failed row's state and a record the log did not take are
// drawn in red, a success's state is not.
TEST_F(StationDialogTest, FailureAndUnwrittenRecordAreDrawnInRed) {
    m_platform.FailAfter(1, FAIL_AFTER_WRITES);
    m_platform.Plug(PATH_A);
    m_platform.Plug(PATH_B);
    StationOptions options = Options();
    options.Flash.LogPath = m_dir.path().string();  // a folder: no record can be appended to it
    Open(options, true);
    ASSERT_TRUE(WaitFor([&] {
        return RowIs(SHOWN_A, StationRowState::Success) &&
               RowIs(SHOWN_B, StationRowState::Failed) && Records().size() == 2u;
    }));
    std::string unwritten = FillText(STATION_RECORD_UNWRITTEN, {"", ""});
    unwritten.pop_back();  // what comes between the record and the log's error
    for (const std::string& record : Records())
        EXPECT_NE(record.find(unwritten), std::string::npos) << record;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a redraw: not measured
    auto cell = [&](int id, int item, int column) {
        RECT rect{};
        rect.top = column;
        rect.left = LVIR_BOUNDS;
        ::SendMessageW(Item(id), column ? LVM_GETSUBITEMRECT : LVM_GETITEMRECT,
                       static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect));
        ::MapWindowPoints(Item(id), nullptr, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    constexpr COLORREF RED = RGB(200, 0, 0);
    ASSERT_EQ(Rows()[1].cells[ROW_PORT], SHOWN_B);  // in plug order
    EXPECT_GT(test::CountScreenPixels(cell(IDC_STATION_ROWS, 1, ROW_STATE), RED), 0);
    EXPECT_EQ(test::CountScreenPixels(cell(IDC_STATION_ROWS, 0, ROW_STATE), RED), 0);
    EXPECT_GT(test::CountScreenPixels(cell(IDC_STATION_RECORDS, 0, 0), RED), 0);
}

// Not a check: with BRAVIK_STATION_SCREENSHOT set to a Windows path (Z:\...\station.png under
// Wine), the window mid-run (one device flashed, one failed part-way, one writing) is saved there
// as a PNG, for the README.
TEST_F(StationDialogTest, Screenshot) {
    const char* out = std::getenv("BRAVIK_STATION_SCREENSHOT");
    if (!out) GTEST_SKIP() << "BRAVIK_STATION_SCREENSHOT names no file";
    m_platform.Plug(PATH_A);
    StationOptions options = Options();
    options.Flash.Expected = m_checksum;
    options.Flash.Count = 50;
    Open(options, true);
    ASSERT_TRUE(WaitFor([&] { return RowIs(SHOWN_A, StationRowState::Success); }));
    m_pause.Set(false);
    m_platform.FailAfter(1, FAIL_AFTER_WRITES);
    m_platform.Plug(PATH_B);
    m_platform.Plug(PATH_C);
    ASSERT_TRUE(WaitFor([&] {
        return RowIs(SHOWN_B, StationRowState::Failed) &&
               RowIs(SHOWN_C, StationRowState::Writing) &&
               RowOf(SHOWN_C).cells[ROW_PROGRESS] == HALF_WAY;
    }));
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, window.right - window.left + 120,
                   window.bottom - window.top + 40, SWP_NOMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few redraws: not measured
    ASSERT_TRUE(test::SaveWindowPng(m_hWnd, out));
}

// The main window's system menu opens the station on the file named in its box.
TEST(StationFromMainWindowTest, StationItemOpensTheStationOnTheMainWindowsFile) {
    test::TempDir dir;
    const std::string hex = dir.Write("firmware.hex", test::SAMPLE_HEX);
    test::CFakeHidPlatform platform;
    test::CDialogThread mainDialog;
    const HWND main = mainDialog.Start(
        [&] {
            CTestApp app;
            CZR417UpdaterDlg dialog(nullptr, platform);
            app.m_pMainWnd = &dialog;
            return dialog.DoModal();
        },
        WideFromUtf8(DIALOG_CAPTION));
    ASSERT_NE(main, nullptr);
    test::SetWindowTextUtf8(::GetDlgItem(main, IDC_EDIT_FILENAME), hex);
    const HMENU menu = ::GetSystemMenu(main, FALSE);
    EXPECT_NE(::GetMenuState(menu, IDM_STATION, MF_BYCOMMAND), 0xFFFFFFFFu);
    // Every item of the menu has a letter of its own: the station's and About too (Wine's own
    // "&About Wine", which Windows has not, aside).
    std::set<wchar_t> letters;
    std::string items;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        if (::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION) <= 0) continue;
        items += Utf8FromWide(text) + "|";
        if (std::wcsstr(text, L"Wine")) continue;
        const wchar_t* amp = std::wcschr(text, L'&');
        ASSERT_NE(amp, nullptr) << Utf8FromWide(text) << " has no mnemonic";
        EXPECT_TRUE(letters.insert(static_cast<wchar_t>(std::towlower(amp[1]))).second)
            << Utf8FromWide(text) << " shares its letter: " << items;
    }
    wchar_t item[64] = {};
    ::GetMenuStringW(menu, IDM_STATION, item, 64, MF_BYCOMMAND);
    EXPECT_EQ(Utf8FromWide(item), STATION_ITEM);
    ::PostMessageW(main, WM_SYSCOMMAND, IDM_STATION, 0);
    HWND station = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (station = test::FindOwnedDialog(main)) != nullptr; }));
    EXPECT_EQ(WindowText(station), STATION_CAPTION);
    EXPECT_TRUE(
        WaitFor([&] { return !WindowText(::GetDlgItem(station, IDC_STATION_CHECKSUM)).empty(); }));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(station, IDC_STATION_STOP))) << "not started";
    EXPECT_TRUE(test::Dismiss(station, IDCANCEL));
    mainDialog.End();
}

// Bravik.exe started as a kiosk or an autostart entry starts it: the station opens on its own.
class StationCommandLineTest : public ::testing::Test {
protected:
    StationCommandLineTest() {
        m_hex = m_dir.Write("firmware.hex", test::SAMPLE_HEX);
        m_checksum = ImageChecksum(ReadHexFile(m_hex));
    }
    ~StationCommandLineTest() override {
        if (!m_process.hProcess) return;
        if (::WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }

    static std::wstring CommandLine(const std::vector<std::string>& args) {
        std::string exe = BRAVIK_EXE;
        if (!exe.empty() && exe[0] == '/') exe.insert(0, "Z:");  // under Wine: the Unix root
        std::wstring line = L"\"" + WideFromUtf8(exe) + L"\"";
        for (const std::string& arg : args) line += L" \"" + WideFromUtf8(arg) + L"\"";
        return line;
    }

    // Starts Bravik.exe with these arguments (each quoted) and waits for its window titled
    // `caption`. Without standard streams, as from Explorer or a shortcut, when `noStreams`.
    HWND Run(const std::vector<std::string>& args, const std::string& caption,
             bool noStreams = false) {
        std::wstring line = CommandLine(args);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (noStreams) startup.dwFlags = STARTF_USESTDHANDLES;  // every handle null
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &m_process))
            return nullptr;
        HWND window = nullptr;
        WaitFor([&] {
            window = ::FindWindowW(L"#32770", WideFromUtf8(caption).c_str());
            return window && ::IsWindowVisible(window);
        });
        return window;
    }
    // Closes `window` (answering yes when a started station asks) and waits for the program's
    // end; its exit status.
    DWORD CloseAndWait(HWND window, int command = IDCANCEL) {
        ::PostMessageW(window, WM_COMMAND, command, 0);
        WaitFor([&] {
            if (const HWND box = test::FindOwnedDialog(window)) test::Dismiss(box, IDYES);
            return ::WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0;
        });
        EXPECT_EQ(::WaitForSingleObject(m_process.hProcess, 0), WAIT_OBJECT_0);
        DWORD code = 1;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }
    std::string ChecksumText(std::uint16_t checksum) const {
        char text[8];
        std::snprintf(text, sizeof text, "%.4X", unsigned{checksum});
        return text;
    }

    // What Bravik.exe wrote and returned, run to its end with its streams into files (as from a
    // console, or a script's redirection).
    struct Ended {
        DWORD code = 1;
        std::string out, err;
    };
    Ended RunToEnd(const std::vector<std::string>& args) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        auto open = [&](const char* name) {
            return ::CreateFileW((m_dir.path() / name).wstring().c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        const HANDLE out = open("out.txt");
        const HANDLE err = open("err.txt");
        std::wstring line = CommandLine(args);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
        Ended ended;
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &m_process)) {
            // A hang guard only: the program answers at once, or opened a window it should not.
            EXPECT_EQ(::WaitForSingleObject(m_process.hProcess, 20000), WAIT_OBJECT_0)
                << "still running: a window opened?";
            ::GetExitCodeProcess(m_process.hProcess, &ended.code);
        }
        ::CloseHandle(out);
        ::CloseHandle(err);
        auto read = [&](const char* name) {
            std::ifstream in(m_dir.path() / name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Text as a Windows console program writes it: each line ends in CR LF.
        auto lines = [](std::string text) {
            std::erase(text, '\r');
            return text;
        };
        ended.out = lines(read("out.txt"));
        ended.err = lines(read("err.txt"));
        return ended;
    }

    test::TempDir m_dir;
    std::string m_hex;
    std::uint16_t m_checksum = 0;
    PROCESS_INFORMATION m_process{};
};

TEST_F(StationCommandLineTest, StationOpensAlreadyStartedWithItsOptions) {
    const std::string log = (m_dir.path() / "station-log.jsonl").string();
    const HWND window = Run({"--station", m_hex, "--log", log, "--count", "5"}, STATION_CAPTION);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(window, IDC_STATION_STOP)); }))
        << "started without a click";
    EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_STATION_CHECKSUM)), ChecksumText(m_checksum));
    EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_STATION_TARGET)), "5");
    EXPECT_NE(WindowText(::GetDlgItem(window, IDC_STATION_COUNTERS))
                  .find(FillText(STATION_OF_TARGET, {"0", "5"})),
              std::string::npos);
    EXPECT_NE(WindowText(::GetDlgItem(window, IDC_STATION_LOG)).find("station-log.jsonl"),
              std::string::npos);
    EXPECT_EQ(CloseAndWait(window), 0u);
}

TEST_F(StationCommandLineTest, PinnedChecksumOtherThanTheFilesKeepsItStopped) {
    const auto other = static_cast<std::uint16_t>(m_checksum ^ 0x0F0F);
    const HWND window =
        Run({"--station", m_hex, "--expect-checksum", ChecksumText(other)}, STATION_CAPTION);
    ASSERT_NE(window, nullptr);
    const std::string expected =
        FillText(REASON_CHECKSUM_REFUSED, {ChecksumText(m_checksum), ChecksumText(other)});
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(::GetDlgItem(window, IDC_STATION_STATUS)) == expected;
    })) << WindowText(::GetDlgItem(window, IDC_STATION_STATUS));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window, IDC_STATION_STOP)));
    EXPECT_EQ(CloseAndWait(window), 0u);
}

// A mistake on the command line, started without standard streams (from Explorer, a shortcut),
// is shown in a box; the program ends when it is dismissed, with the status of wrong arguments.
TEST_F(StationCommandLineTest, MistakesInTheArgumentsAreShownInABox) {
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--count", "3"}, FillText(STATION_NEEDS_FILE, {"--count"})},
        {{"--station", "x.hex", "--expect-checksum", "12G4"},
         flash::OptionError("--expect-checksum", flash::CHECKSUM_RULE)},
        {{"--station", "x.hex", "--count", "0"},
         flash::OptionError("--count", flash::FlashCountRule())},
        {{"--station"}, FillText(STATION_MISSING_VALUE, {"--station"})},
        {{"--statoin", "x.hex"}, FillText(WINDOW_UNKNOWN_OPTION, {"--statoin"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HWND box = Run(c.args, "Bravik", true);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(test::ReadMessageBox(box).text, c.text);
        EXPECT_EQ(CloseAndWait(box, IDOK), DWORD{WINDOW_EXIT_USAGE});
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
        m_process = {};
    }
}

// With standard streams (a console, a script), --version and --help print and end, and a
// mistyped option is told on the error stream: no window opens.
TEST_F(StationCommandLineTest, VersionHelpAndUnknownOptionsAnswerOnTheStreams) {
    const Ended version = RunToEnd({"--version"});
    EXPECT_EQ(version.code, 0u) << version.err;
    EXPECT_EQ(version.out, std::string("Bravik ") + BRAVIK_VERSION_TEXT + "\n");
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
    m_process = {};

    const Ended help = RunToEnd({"--help"});
    EXPECT_EQ(help.code, 0u) << help.err;
    EXPECT_NE(help.out.find("--station FILE.hex"), std::string::npos) << help.out;
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
    m_process = {};

    const Ended unknown = RunToEnd({"--statoin", m_hex});
    EXPECT_EQ(unknown.code, DWORD{WINDOW_EXIT_USAGE});
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Bravik: " + FillText(WINDOW_UNKNOWN_OPTION, {"--statoin"}) +
                               "\nTry 'Bravik --help'.\n");
}

}  // namespace
}  // namespace bravik
