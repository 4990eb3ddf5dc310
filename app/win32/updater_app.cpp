// The application object and the program's entry point: the main window, or with
// `--station FILE.hex [--log FILE] [--expect-checksum XXXX] [--count N]` the station window,
// already started once the file has loaded. The command line is read as bravik's
// (ui/window_arguments.h): --help and --version answer and end, a mistake is told and ends the
// program with WINDOW_EXIT_USAGE, and no window opens on either.
#include "app/win32/updater_app.h"

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "encoding/win32/wide_text.h"
#include "flash/process_setup.h"
#include "i18n/language.h"
#include "i18n/translate.h"
#include "ui/messages.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/station_dialog.h"
#include "ui/window_arguments.h"

namespace bravik {
namespace {

inline constexpr const char* PROGRAM_NAME = "Bravik";

// The arguments after the program's name, from the wide command line (a name in any language
// arrives whole); none when the system cannot split it.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

// Whether the process was given a standard stream that goes somewhere (a console, a pipe, a
// file): a window program started from Explorer or a shortcut has none, and says in a box what
// it would print. Asked before the process's streams are set up (which gives the missing ones
// the null device).
bool HasStream(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool g_bOutput = false;  // a standard output stream, as the process was started
bool g_bErrors = false;  // a standard error stream

// Says `text` on `stream` when the process has one, else in a box; false when it could not be
// written (as for any tool).
bool Say(bool hasStream, std::FILE* stream, const std::string& text, UINT icon) {
    if (hasStream) return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
    ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(PROGRAM_NAME).c_str(),
                  MB_OK | icon);
    return true;
}

}  // namespace

BOOL CZR417UpdaterApp::InitInstance() {
    const WindowArguments args = ReadWindowArguments(Arguments(), EToolkitArguments::None);
    switch (args.Run) {
        case WindowArguments::Kind::Help:
            m_nExitCode = Say(g_bOutput, stdout, WindowUsage(PROGRAM_NAME, EToolkitArguments::None),
                              MB_ICONINFORMATION)
                              ? 0
                              : 1;
            return FALSE;
        case WindowArguments::Kind::Version:
            m_nExitCode =
                Say(g_bOutput, stdout, WindowVersion(PROGRAM_NAME) + "\n", MB_ICONINFORMATION) ? 0
                                                                                               : 1;
            return FALSE;
        case WindowArguments::Kind::Mistake:
            // A box says the mistake alone; a stream says it as bravik does.
            if (g_bErrors) {
                Say(true, stderr,
                    std::string(PROGRAM_NAME) + ": " + args.Mistake + "\n" +
                        FillText(WINDOW_TRY_HELP, {PROGRAM_NAME}) + "\n",
                    0);
            } else {
                Say(false, nullptr, args.Mistake, MB_ICONSTOP);
            }
            m_nExitCode = WINDOW_EXIT_USAGE;
            return FALSE;
        case WindowArguments::Kind::Station:
        case WindowArguments::Kind::Window:
            break;
    }
    // Once, before any window: every text shown from here on is in this language.
    i18n::SetCurrentLanguage(i18n::SystemLanguage(args.Language));
    switch (args.Run) {
        case WindowArguments::Kind::Station: {
            CStationDlg dlg(args.Station, true);
            m_pMainWnd = &dlg;
            (void)dlg.DoModal();
            m_pMainWnd = nullptr;
            return FALSE;
        }
        default:
            break;
    }
    // Without --station, no other setting: the main dialog is the whole program.
    CZR417UpdaterDlg dlg;
    m_pMainWnd = &dlg;
    (void)dlg.DoModal();
    m_pMainWnd = nullptr;  // the dialog ends with this scope
    return FALSE;
}

namespace {
CZR417UpdaterApp theApp;  // the one application object, constructed before the entry point
}

}  // namespace bravik

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    bravik::g_bOutput = bravik::HasStream(STD_OUTPUT_HANDLE);
    bravik::g_bErrors = bravik::HasStream(STD_ERROR_HANDLE);
    // Standard streams that go somewhere, as for every program that writes devices.
    if (!bravik::flash::SetUpProcess()) return 1;
    // InitInstance false: end without a message loop of the application's own.
    (void)bravik::theApp.InitInstance();
    return bravik::theApp.ExitCode();
}
