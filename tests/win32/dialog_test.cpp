// The real main dialog (template 102 and its code), run modally on a window thread of its own and
// driven from the test thread by window messages, as an operator's clicks arrive.
#include <gtest/gtest.h>

// clang-format off: windows.h first, the others need its types
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "download/protocol.h"
#include "i18n/translate.h"
#include "support/gated_pause.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"
#include "tests/win32/window_helpers.h"
#include "tests/win32/window_picture.h"
#include "ui/messages.h"
#include "ui/run_support.h"
#include "ui/texts.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/win_app.h"

namespace bravik {
namespace {

using test::CGatedPause;
using test::ChildWindows;
using test::Click;
using test::Dismiss;
using test::ReadMessageBox;
using test::WaitFor;
using test::WaitForOwnedDialog;
using test::WindowText;

// The window logs its runs to the default flash log: a scratch one here.
BRAVIK_ISOLATE_FLASH_LOG();

constexpr const char* CAPTION = "ZR04170 ISP(0E8F, 310D)";

// The transfer waits after this data report until the test opens the gate: it can be looked at
// half-way, with its counter at 5000.
constexpr std::uint32_t GATE_REPORT = 1024;

class CTestApp final : public CWinApp {};

// Runs CZR417UpdaterDlg modally on its own thread, as InitInstance does.
class DialogTest : public ::testing::Test {
protected:
    void Start(CHidPlatform& platform) {
        m_hWnd = m_dialog.Start(
            [this, &platform] {
                CTestApp app;
                CZR417UpdaterDlg dialog(nullptr, platform, m_pause);
                dialog.GetRun().SetFlashLogPath(m_dir.path() / "flash-log.jsonl");
                if (m_keys) dialog.GetRun().SetKeyRing(*m_keys);
                app.m_pMainWnd = &dialog;
                m_pDialog = &dialog;
                const INT_PTR result = dialog.DoModal();
                m_pDialog = nullptr;
                return result;
            },
            WideFromUtf8(CAPTION));
        ASSERT_NE(m_hWnd, nullptr);
    }
    void Start() { Start(m_platform); }

    void TearDown() override {
        m_pause.Set(true);  // a run held at the gate ends, so that the dialog can close
        m_dialog.End();
    }

    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    std::string Text(int id) const { return WindowText(Item(id)); }
    int BarPos() const {
        return static_cast<int>(::SendMessageA(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0));
    }
    int BarMax() const {
        return static_cast<int>(::SendMessageA(Item(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0));
    }

    // The next message box over the dialog: its view, dismissed with OK.
    test::MessageBoxView TakeMessageBox() {
        const HWND box = WaitForOwnedDialog(m_hWnd);
        if (!box) return {};
        test::MessageBoxView view = ReadMessageBox(box);
        Dismiss(box);
        return view;
    }

    // Chooses `path` in the file chooser that command `id` opens.
    void ChooseFile(int id, const std::string& path) {
        Click(m_hWnd, id);
        const HWND chooser = WaitForOwnedDialog(m_hWnd);
        ASSERT_NE(chooser, nullptr);
        // The file name box of the explorer-style chooser (a combo box, or an edit box).
        HWND name = nullptr;
        for (HWND child : ChildWindows(chooser)) {
            const int childId = ::GetDlgCtrlID(child);
            if (childId == 0x47C || childId == 0x480) name = child;
        }
        ASSERT_NE(name, nullptr);
        test::SetWindowTextUtf8(name, path);
        ASSERT_TRUE(Dismiss(chooser, IDOK));
    }

    // Each child's enabled state, in creation order.
    std::vector<bool> EnabledStates() const {
        std::vector<bool> states;
        for (HWND child : ChildWindows(m_hWnd)) states.push_back(::IsWindowEnabled(child) != FALSE);
        return states;
    }

    std::string AppName() const { return GetApplicationName(); }

    // The flash log's records so far.
    std::vector<nlohmann::json> Records() const {
        return test::ReadLogRecords(m_dir.path() / "flash-log.jsonl");
    }

    // The question a Download asks about a file with findings: its view, answered with `answer`
    // (IDYES or IDNO) once it has been checked to have No as its default.
    test::MessageBoxView AnswerQuestion(int answer) {
        const HWND box = WaitForOwnedDialog(m_hWnd);
        if (!box) return {};
        test::MessageBoxView view = ReadMessageBox(box);
        const LONG noStyle = ::GetWindowLongA(::GetDlgItem(box, IDNO), GWL_STYLE);
        EXPECT_EQ(noStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON) << "No is the default";
        Dismiss(box, answer);
        return view;
    }

    test::CFakeHidPlatform m_platform{test::OneTarget()};
    CGatedPause m_pause{false, GATE_REPORT};
    test::TempDir m_dir;
    std::optional<flash::KeyRing> m_keys;  // the run's keys, when not the machine's
    CZR417UpdaterDlg* volatile m_pDialog = nullptr;
    HWND m_hWnd = nullptr;
    test::CDialogThread m_dialog;  // last: ends before what the dialog uses goes
};

TEST_F(DialogTest, StartState) {
    Start();
    // Mnemonics as Windows users expect them.
    EXPECT_EQ(Text(IDOK), "&Download");
    EXPECT_EQ(Text(IDCANCEL), "E&xit");
    EXPECT_EQ(Text(IDC_BUTTON_OPENFILE), "&OpenFile...");
    EXPECT_NE(::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_MINIMIZEBOX, 0) << "a minimise button";
    // Tab goes in reading order: the file box, OpenFile..., Download, Exit, and round again.
    HWND control = Item(IDC_EDIT_FILENAME);
    for (int id : {IDC_BUTTON_OPENFILE, IDOK, IDCANCEL, IDC_EDIT_FILENAME}) {
        control = ::GetNextDlgTabItem(m_hWnd, control, FALSE);
        EXPECT_EQ(::GetDlgCtrlID(control), id);
    }
    // The first data exchange empties what the template says.
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), "");
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "");
    EXPECT_EQ(Text(IDC_STATIC_PERCENT), "");
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_BUTTON_OPENHEXFILE)));
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_BUTTON_SAVEAS)));
    EXPECT_EQ(BarPos(), 0);
    EXPECT_EQ(BarMax(), 100);
    EXPECT_NE(::SendMessageA(m_hWnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageA(m_hWnd, WM_QUERYDRAGICON, 0, 0), 0);

    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(::GetGUIThreadInfo(::GetWindowThreadProcessId(m_hWnd, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, Item(IDOK)) << "focus on Download";
    // Every control takes input but Copy, which has nothing to copy before a load.
    for (HWND child : ChildWindows(m_hWnd))
        EXPECT_EQ(::IsWindowEnabled(child) != FALSE, child != Item(IDC_BUTTON_COPY_SHA256));
    EXPECT_EQ(Text(IDC_STATIC_SHA256), "");
    EXPECT_EQ(Text(IDC_STATIC_SIGNATURE), "");
}

// The template's texts in the operator's language, each within its control: the controls keep the
// template's places, so a longer word must still fit. A file is loaded, so that the labels it fills
// (checksum, SHA-256, signature, device) are there too; with BRAVIK_LANGUAGE_SCREENSHOTS naming a
// folder, the window is saved there as win32-main-<language>.png.
TEST_F(DialogTest, TemplateTextsInEveryLanguageFit) {
    const std::string hex = m_dir.Write("firmware.hex", test::SAMPLE_HEX);
    for (const char* language : {"de", "zh_CN"}) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        Start();
        ChooseFile(IDC_BUTTON_OPENFILE, hex);
        EXPECT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_SIGNATURE).empty(); }));
        EXPECT_EQ(Text(IDOK), i18n::Tr(DOWNLOAD_TEXT));
        EXPECT_EQ(test::ClippedTexts(m_hWnd), std::vector<std::string>());
        EXPECT_TRUE(test::SaveLanguageScreenshot(m_hWnd, std::string("win32-main-") + language));
        m_dialog.End();
    }
    i18n::SetCurrentLanguage("en");
}

TEST_F(DialogTest, SystemMenuEndsWithSeparatorAndAboutItem) {
    Start();
    const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_TRUE(::GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), UINT{IDM_ABOUTBOX});
    char text[64] = {};
    ::GetMenuStringA(menu, count - 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&About Bravik...");
}

TEST_F(DialogTest, SystemCommandsWithTheAboutBitsOpenTheAboutBox) {
    Start();
    for (WPARAM command : {WPARAM{0x0010}, WPARAM{0x0011}, WPARAM{0x10010}}) {
        SCOPED_TRACE(command);
        ::PostMessageA(m_hWnd, WM_SYSCOMMAND, command, 0);
        const HWND about = WaitForOwnedDialog(m_hWnd);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(WindowText(about), "Bravik");
        EXPECT_FALSE(::IsWindowEnabled(m_hWnd)) << "the main window takes no input meanwhile";
        EXPECT_EQ(WindowText(::GetDlgItem(about, IDOK)), "OK");
        EXPECT_TRUE(Dismiss(about, command == 0x0011 ? IDCANCEL : IDOK));
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(m_hWnd) != FALSE; }));
    }
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), "");
}

// F1 opens the About box, as on Linux: the system turns the key into WM_HELP for the dialog.
TEST_F(DialogTest, F1OpensTheAboutBox) {
    Start();
    // Sent, as the system sends it (a message with a pointer cannot be posted), from a thread of
    // its own: it returns only once the About box is closed.
    HELPINFO help{};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = IDC_EDIT_FILENAME;
    std::thread sender(
        [&] { ::SendMessageA(m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help)); });
    const HWND about = WaitForOwnedDialog(m_hWnd);
    EXPECT_NE(about, nullptr);
    if (about) {
        EXPECT_EQ(WindowText(about), "Bravik");
        EXPECT_TRUE(Dismiss(about, IDOK));
    }
    sender.join();
}

TEST_F(DialogTest, CloseThroughTheSystemMenuEndsTheDialog) {
    Start();
    ::PostMessageA(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_hWnd); }));
    EXPECT_EQ(m_dialog.Join(), IDCANCEL);
}

TEST_F(DialogTest, DownloadWithoutFileIsRefused) {
    Start();
    Click(m_hWnd, IDOK);
    const test::MessageBoxView box = TakeMessageBox();
    EXPECT_EQ(box.text, "You must select a file!");
    EXPECT_EQ(box.title, AppName());
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(box.hasIcon) << "an error icon";
    EXPECT_EQ(m_platform.Writes(), 0);
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
    EXPECT_TRUE(::IsWindow(m_hWnd)) << "the dialog stays open";
}

TEST_F(DialogTest, EnterInTheFileNameBoxIsTheDownloadCommand) {
    Start();
    // The key as the dialog's loop receives it; the dialog manager turns it into IDOK.
    ::PostMessageA(Item(IDC_EDIT_FILENAME), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(TakeMessageBox().text, "You must select a file!");
}

TEST_F(DialogTest, HiddenOpenHexFileCommandLoadsAFile) {
    const std::string hex = m_dir.Write("sample.hex", test::SAMPLE_HEX);
    Start();
    ChooseFile(IDC_BUTTON_OPENHEXFILE, hex);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_CHECKSUM).empty(); }));
    const std::optional<flash::CLoadedFirmware> reference = flash::CLoadedFirmware::Read(hex);
    ASSERT_TRUE(reference);
    char expected[8];
    std::snprintf(expected, sizeof expected, "%.4X", unsigned{reference->GetChecksum()});
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), expected);
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), hex);
    EXPECT_EQ(Text(IDC_STATIC_PERCENT), "");
}

// Names the system's code page may not hold, each a folder with a file of the same name: the
// chooser hands the name over whole, the box shows it, the file loads, and Save as writes the image
// under the name given.
TEST_F(DialogTest, FilesNamedInAnyLanguageLoadAndSave) {
    Start();
    unsigned first = 0x10;  // each file's first byte differs, so each saved image shows its file
    for (const char* name :
         {"plain", "caf\u00e9", "\u56fa\u4ef6", "\u0444\u0430\u0439\u043b", "\U0001F527"}) {
        SCOPED_TRACE(name);
        ++first;
        char record[32];
        std::snprintf(record, sizeof record, ":01000000%02X%02X\n:00000001FF\n", first,
                      (0x100 - 1 - first) & 0xFF);
        std::error_code error;
        // Wine names Unix files in the locale's character set; under the C locale it cannot.
        ASSERT_TRUE(std::filesystem::create_directory(test::Utf8Path(m_dir.File(name)), error))
            << error.message() << " (under Wine: is LC_ALL=C.UTF-8 set?)";
        const std::string stem = m_dir.File(std::string(name) + "/" + name);
        const std::string hex = m_dir.Write(std::string(name) + "/" + name + ".hex", record);
        const std::optional<flash::CLoadedFirmware> reference = flash::CLoadedFirmware::Read(hex);
        ASSERT_TRUE(reference);
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%.4X", unsigned{reference->GetChecksum()});

        ChooseFile(IDC_BUTTON_OPENFILE, hex);
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATIC_CHECKSUM) == checksum; }))
            << Text(IDC_STATIC_CHECKSUM);
        EXPECT_EQ(Text(IDC_EDIT_FILENAME), hex);
        EXPECT_EQ(test::FindOwnedDialog(m_hWnd), nullptr) << "no box: the file loaded cleanly";

        ChooseFile(IDC_BUTTON_SAVEAS, stem + ".bin");
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_EDIT_FILENAME) == stem + ".bin"; }));
        const std::string image = test::ReadAll(stem + ".bin");
        ASSERT_EQ(image.size(), IMAGE_SIZE);
        EXPECT_EQ(static_cast<unsigned char>(image[0]), first);
    }
}

TEST_F(DialogTest, CancelledChooserChangesNothing) {
    Start();
    Click(m_hWnd, IDC_BUTTON_OPENFILE);
    const HWND chooser = WaitForOwnedDialog(m_hWnd);
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(Dismiss(chooser, IDCANCEL));
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), "");
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "");
}

TEST_F(DialogTest, MissingFileShowsItsPathAndTheUnchangedChecksum) {
    Start();
    const std::string missing = m_dir.File("nosuch.hex");
    ChooseFile(IDC_BUTTON_OPENFILE, missing);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_CHECKSUM).empty(); }));
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "C000");
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), missing);
}

TEST_F(DialogTest, HiddenSaveAsCommandWritesTheRawImage) {
    Start();
    const std::string bin = m_dir.File("image.bin");
    ChooseFile(IDC_BUTTON_SAVEAS, bin);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_EDIT_FILENAME) == bin; }));
    const std::string written = test::ReadAll(bin);
    EXPECT_EQ(written, std::string(IMAGE_SIZE, '\xFF'));
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "") << "the checksum label keeps its text";
}

TEST_F(DialogTest, ReadErrorIsReportedInAStopBoxAndTheDialogStaysOpen) {
    // A data record that ends before its last data byte: the reader gives up part-way.
    const std::string hex = m_dir.Write("short.hex", ":10000000000102\n");
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, hex);
    const test::MessageBoxView box = TakeMessageBox();
    EXPECT_EQ(box.title, AppName()) << "a box came";
    EXPECT_TRUE(box.hasIcon) << "a stop icon";
    EXPECT_EQ(box.text.rfind("The file could not be read.", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(hex + ", line 1: "), std::string::npos) << box.text;
    EXPECT_TRUE(::IsWindow(m_hWnd));
    EXPECT_EQ(Text(IDC_EDIT_FILENAME), "") << "the controls still show the previous state";
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "");
}

TEST_F(DialogTest, FullRunDisablesEveryChildThenRestoresAndReports) {
    const std::string hex = m_dir.Write("sample.hex", test::SAMPLE_HEX);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, hex);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_CHECKSUM).empty(); }));
    // A child disabled before the run stays disabled after it.
    ::EnableWindow(Item(IDC_BUTTON_OPENFILE), FALSE);
    const std::vector<bool> before = EnabledStates();

    Click(m_hWnd, IDOK);
    ASSERT_TRUE(m_pause.WaitReached());
    // Mid-transfer: every child but the bar disabled, hidden ones still hidden, the dialog itself
    // usable. The bar takes no input and stays enabled, so that it is drawn in colour.
    for (HWND child : ChildWindows(m_hWnd))
        EXPECT_EQ(::IsWindowEnabled(child) != FALSE, child == Item(IDC_PROGRESS)) << child;
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_BUTTON_SAVEAS)));
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_BUTTON_OPENHEXFILE)));
    EXPECT_TRUE(::IsWindowEnabled(m_hWnd));
    EXPECT_EQ(BarMax(), 10000);
    // The 20 ms timer copies the transfer's counter into the bar.
    EXPECT_TRUE(WaitFor([&] { return BarPos() == ProgressAfterReport(GATE_REPORT); })) << BarPos();
    // A second Download and a close request are refused while the run is active.
    ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ::SendMessageA(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindow(m_hWnd));
    EXPECT_EQ(test::FindOwnedDialog(m_hWnd), nullptr);

    m_pause.Set(true);
    const HWND box = WaitForOwnedDialog(m_hWnd);
    ASSERT_NE(box, nullptr);
    // The outcome is shown only once the bar is full and the controls are back.
    EXPECT_EQ(BarPos(), 10000);
    EXPECT_EQ(EnabledStates(), before);
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u) << "the flash closed it when it ended";
    const test::MessageBoxView view = ReadMessageBox(box);
    // The second line names the device written (the fake platform knows no port).
    EXPECT_EQ(view.text, "Download successful!\nWritten to fake#0");
    EXPECT_TRUE(view.hasIcon) << "an information icon";
    EXPECT_EQ(view.title, AppName());
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    ASSERT_TRUE(Dismiss(box));
    EXPECT_TRUE(::IsWindow(m_hWnd)) << "the dialog stays open after a run";
}

TEST_F(DialogTest, FailedTransferReportsAnErrorAndReleasesTheDevice) {
    const std::string hex = m_dir.Write("sample.hex", test::SAMPLE_HEX);
    m_platform.FailWritesFrom(5);
    m_pause.Set(true);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, hex);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_CHECKSUM).empty(); }));
    const std::vector<bool> before = EnabledStates();
    Click(m_hWnd, IDOK);
    const HWND box = WaitForOwnedDialog(m_hWnd);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BarPos(), ProgressAfterReport(3)) << "where the transfer stopped, never full";
    EXPECT_EQ(EnabledStates(), before);
    const std::string text = ReadMessageBox(box).text;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Download error!");
    EXPECT_NE(text.find("after data report 4 of 2048"), std::string::npos) << text;
    ASSERT_TRUE(Dismiss(box));
    EXPECT_TRUE(m_platform.OpenHandles().empty());
}

// What is shown is what is sent: open A, then pick B, which cannot be read yet (the box shows B,
// the checksum is A's). Download loads B first, shows its checksum and sends it; a name that cannot
// be opened is an error box, and nothing is sent.
TEST_F(DialogTest, DownloadSendsTheFileTheBoxNames) {
    const std::string a = m_dir.Write("a.hex", test::SAMPLE_HEX);
    const std::string b = m_dir.File("b.hex");
    m_pause.Set(true);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, a);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATIC_CHECKSUM) == "ACD2"; }));
    // Chosen with the focus on OpenFile..., as a click leaves it: Enter is Download again after.
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_BUTTON_OPENFILE)),
                   TRUE);
    ChooseFile(IDC_BUTTON_OPENFILE, b);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_EDIT_FILENAME) == b; }));
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "ACD2");
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(::GetGUIThreadInfo(::GetWindowThreadProcessId(m_hWnd, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, Item(IDOK));

    m_dir.Write("b.hex", ":0100000055AA\n:00000001FF\n");
    Click(m_hWnd, IDOK);
    EXPECT_EQ(TakeMessageBox().text, "Download successful!\nWritten to fake#0");
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "BF56");
    const auto written = m_platform.Written();
    ASSERT_EQ(written.size(), 1u + 2048);
    EXPECT_EQ(written[1][1], 0x55) << "the first data report carries B's first byte";

    const std::string missing = m_dir.File("missing.hex");
    ::SendMessageA(Item(IDC_EDIT_FILENAME), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(missing.c_str()));
    Click(m_hWnd, IDOK);
    const test::MessageBoxView box = TakeMessageBox();
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.text.rfind("The file could not be opened.", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(missing), std::string::npos) << box.text;
    EXPECT_EQ(m_platform.Writes(), 1 + 2048) << "nothing more was sent";
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "BF56");
}

// A file with findings loads as before, and one warning box lists them all.
TEST_F(DialogTest, FindingsOfALoadAreListedInOneWarningBox) {
    // A wrong record checksum on line 1, and no end-of-file record.
    const std::string file = m_dir.Write("findings.hex", ":0100000055AB\n");
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, file);
    const HWND box = WaitForOwnedDialog(m_hWnd);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(IDC_STATIC_CHECKSUM), "BF56")
        << "the image is loaded and its checksum shown first";
    const test::MessageBoxView view = ReadMessageBox(box);
    EXPECT_TRUE(view.hasIcon);
    EXPECT_EQ(view.title, AppName());
    EXPECT_EQ(
        view.text.rfind(file + " was loaded, but some of it was ignored or looks wrong:\n", 0), 0u)
        << view.text;
    EXPECT_NE(view.text.find("\n\u2022 line 1: "), std::string::npos) << view.text;
    ASSERT_TRUE(Dismiss(box));
    EXPECT_EQ(test::FindOwnedDialog(m_hWnd), nullptr) << "one box";
}

// A file with findings goes to the device only on the operator's Yes to a question (No the
// default); the log tells the refused run from the forced one.
TEST_F(DialogTest, AFileWithFindingsIsSentOnlyOnYes) {
    const std::string file = m_dir.Write("findings.hex", ":0100000055AB\n");  // a bad checksum
    m_pause.Set(true);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, file);
    EXPECT_NE(TakeMessageBox().text.find(" was loaded, but"), std::string::npos);

    Click(m_hWnd, IDOK);
    const test::MessageBoxView question = AnswerQuestion(IDNO);
    EXPECT_EQ(question.title, AppName());
    EXPECT_TRUE(question.hasIcon);
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_EQ(question.text.rfind(file + " has findings", 0), 0u) << question.text;
    EXPECT_TRUE(question.text.ends_with("Send it anyway?")) << question.text;
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1; }));
    EXPECT_EQ(Records()[0]["result"], "refused");
    EXPECT_EQ(m_platform.WriteAttempts(), 0);
    // The record comes before the run's end: a Download until then is refused.
    ASSERT_TRUE(WaitFor([&] { return !m_pDialog->GetRun().IsRunActive(); }));

    Click(m_hWnd, IDOK);
    EXPECT_EQ(AnswerQuestion(IDYES).text, question.text);
    EXPECT_EQ(TakeMessageBox().text, "Download successful!\nWritten to fake#0");
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 2; }));
    EXPECT_EQ(Records()[1]["result"], "success");
    EXPECT_EQ(Records()[1]["forced"], true);
}

// The loaded file's SHA-256 (shortened; Copy puts it whole on the clipboard) and what its
// signature says; a refused signature is a question of its own (No the default) naming why: No
// sends nothing and is recorded, Yes sends it as forced.
TEST_F(DialogTest, ShowsSha256AndSignatureAndAsksAboutARefusedSignature) {
    m_keys = test::TableKeys();
    test::SignatureCase missing;
    missing.Hex = "signed.hex";  // laid out without its signature
    const std::string file = missing.Lay(m_dir, "signed");
    m_pause.Set(true);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, file);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_SHA256).empty(); }));
    const std::string sha256 = m_pDialog->GetRun().GetFileSha256();
    ASSERT_EQ(sha256.size(), 64u);
    EXPECT_EQ(Text(IDC_STATIC_SHA256), ShortSha256(sha256));
    EXPECT_EQ(Text(IDC_STATIC_SIGNATURE), "Signature: no signature");
    ASSERT_TRUE(::IsWindowEnabled(Item(IDC_BUTTON_COPY_SHA256)));
    Click(m_hWnd, IDC_BUTTON_COPY_SHA256);
    std::string copied;
    ASSERT_TRUE(WaitFor([&] {
        if (!::OpenClipboard(nullptr)) return false;
        if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
                copied = Utf8FromWide(text);
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
        return copied == sha256;
    })) << copied;

    Click(m_hWnd, IDOK);
    const test::MessageBoxView question = AnswerQuestion(IDNO);
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_EQ(question.text.rfind(file + " is not signed", 0), 0u) << question.text;
    EXPECT_NE(question.text.find("no signature"), std::string::npos) << question.text;
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 1; }));
    EXPECT_EQ(Records()[0]["result"], "refused");
    EXPECT_EQ(Records()[0]["signature"], "no signature");
    EXPECT_EQ(m_platform.WriteAttempts(), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_pDialog->GetRun().IsRunActive(); }));

    Click(m_hWnd, IDOK);
    EXPECT_EQ(AnswerQuestion(IDYES).text, question.text);
    EXPECT_EQ(TakeMessageBox().text, "Download successful!\nWritten to fake#0");
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 2; }));
    EXPECT_EQ(Records()[1]["forced"], true);
}

// A file rebuilt after its load: Download loads it again and shows its checksum, sends nothing;
// the next Download sends the new image.
TEST_F(DialogTest, AFileRewrittenSinceItsLoadIsShownAgainBeforeItIsSent) {
    const std::string file = m_dir.Write("a.hex", test::SAMPLE_HEX);
    m_pause.Set(true);
    Start();
    ChooseFile(IDC_BUTTON_OPENFILE, file);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATIC_CHECKSUM) == "ACD2"; }));

    m_dir.Write("a.hex", ":0100000055AA\n:00000001FF\n");
    Click(m_hWnd, IDOK);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_STATIC_CHECKSUM) == "BF56"; }))
        << Text(IDC_STATIC_CHECKSUM);
    // The command has been handled once the dialog answers a message sent after it.
    ::SendMessageA(m_hWnd, WM_NULL, 0, 0);
    EXPECT_EQ(test::FindOwnedDialog(m_hWnd), nullptr) << "a clean file: no box";
    EXPECT_FALSE(m_pDialog->GetRun().IsRunActive()) << "no run started";
    EXPECT_EQ(m_platform.WriteAttempts(), 0) << "nothing sent";

    Click(m_hWnd, IDOK);
    EXPECT_EQ(TakeMessageBox().text, "Download successful!\nWritten to fake#0");
    const auto written = m_platform.Written();
    ASSERT_EQ(written.size(), 1u + 2048);
    EXPECT_EQ(written[1][1], 0x55) << "the first data report carries the new first byte";
}

// The line under the bar follows the targets through the engine's target watch, whose rescan
// finds a change even when no notification comes (the fake platform sends none).
TEST_F(DialogTest, DeviceLineFollowsTheTargetWatch) {
    Start();
    const auto line = [&] { return Text(IDC_STATIC_DEVICE); };
    EXPECT_EQ(line(), "0E8F:310D connected: fake#0") << "at once, without waiting";

    m_platform.SetInterfaces({});
    EXPECT_TRUE(WaitFor([&] { return line() == "No 0E8F:310D device connected"; })) << line();

    test::FakeInterface other = test::Dev(0x046D, 0xC077), first = test::OneTarget()[0],
                        second = first;
    first.port = "USB\\VID_0E8F&PID_310D\\1";
    m_platform.SetInterfaces({other, first});
    EXPECT_TRUE(WaitFor([&] { return line() == "0E8F:310D connected: USB\\VID_0E8F&PID_310D\\1"; }))
        << line();

    // Several: the line names the port of the one Download writes, the first.
    m_platform.SetInterfaces({first, other, second});
    EXPECT_TRUE(WaitFor([&] {
        return line() ==
               "2 devices connected; Download writes to the first, USB\\VID_0E8F&PID_310D\\1";
    })) << line();
}

// The real SetupAPI/HID stack of the system: no target device is attached.
TEST_F(DialogTest, DownloadWithoutTargetDeviceOnTheSystemStack) {
    const std::string hex = m_dir.Write("sample.hex", test::SAMPLE_HEX);
    Start(DefaultHidPlatform());
    ChooseFile(IDC_BUTTON_OPENFILE, hex);
    ASSERT_TRUE(WaitFor([&] { return !Text(IDC_STATIC_CHECKSUM).empty(); }));
    Click(m_hWnd, IDOK);
    const HWND box = WaitForOwnedDialog(m_hWnd);
    ASSERT_NE(box, nullptr);
    // The controls are back before the box, and the bar is empty: nothing was sent.
    for (bool enabled : EnabledStates()) EXPECT_TRUE(enabled);
    EXPECT_EQ(BarPos(), 0);
    const std::string text = ReadMessageBox(box).text;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Can't open device!");
    EXPECT_NE(text.find("No 0E8F:310D device is connected."), std::string::npos) << text;
    ASSERT_TRUE(Dismiss(box));
}

}  // namespace
}  // namespace bravik
