// bravik: the Linux window. The application object runs the main dialog (or, with --station,
// the station window) modally and ends the program when it ends, or after a signal once no device
// is written (CQtProcessGuard); no saved setting. The command line (ui/window_arguments.h) is
// read before any window system is needed: --help, --version and a mistake end the program
// without one.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "flash/process_setup.h"
#include "i18n/language.h"
#include "i18n/translate.h"
#include "ui/messages.h"
#include "ui/qt/app_name.h"
#include "ui/qt/process_guard.h"
#include "ui/qt/station_window.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/window_arguments.h"

namespace bravik {

inline constexpr const char* PROGRAM_NAME = "bravik";

class CZR417UpdaterApp {
public:
    // Runs the main dialog (or the station window of `station`) to its end. Always false: the
    // program then ends, with no loop of its own.
    bool InitInstance(const std::optional<StationOptions>& station) {
        if (station) {
            CStationWindow window;
            window.OpenWith(*station);
            window.exec();
            return false;
        }
        CZR417UpdaterDlg dlg;
        dlg.exec();
        return false;
    }
};

// Writes `text` to `stream`; output that could not be written is an error, as for any tool.
bool Print(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

}  // namespace bravik

int main(int argc, char* argv[]) {
    // Without a standard fd the next file opened (a device) would take its number.
    if (!bravik::flash::SetUpProcess()) return EXIT_FAILURE;
    // Read before the application object exists: without a display, creating it would end the
    // program.
    const bravik::WindowArguments args = bravik::ReadWindowArguments(
        std::vector<std::string>(argv + 1, argv + argc), bravik::EToolkitArguments::SingleDash);
    switch (args.Run) {
        case bravik::WindowArguments::Kind::Help:
            return bravik::Print(stdout, bravik::WindowUsage(bravik::PROGRAM_NAME,
                                                             bravik::EToolkitArguments::SingleDash))
                       ? EXIT_SUCCESS
                       : EXIT_FAILURE;
        case bravik::WindowArguments::Kind::Version:
            return bravik::Print(stdout, bravik::WindowVersion(bravik::PROGRAM_NAME) + "\n")
                       ? EXIT_SUCCESS
                       : EXIT_FAILURE;
        case bravik::WindowArguments::Kind::Mistake:
            bravik::Print(stderr,
                          std::string(bravik::PROGRAM_NAME) + ": " + args.Mistake + "\n" +
                              bravik::FillText(bravik::WINDOW_TRY_HELP, {bravik::PROGRAM_NAME}) +
                              "\n");
            return bravik::WINDOW_EXIT_USAGE;
        case bravik::WindowArguments::Kind::Window:
        case bravik::WindowArguments::Kind::Station:
            break;
    }
    // Once, before any window: every text shown from here on is in this language.
    bravik::i18n::SetCurrentLanguage(bravik::i18n::SystemLanguage(args.Language));
    QApplication application(argc, argv);
    // Before any window: a signal, a stop or the display's end waits for the devices written.
    bravik::CQtProcessGuard guard;
    bravik::NameApplication();
    bravik::CZR417UpdaterApp theApp;
    theApp.InitInstance(args.Run == bravik::WindowArguments::Kind::Station
                            ? std::optional<bravik::StationOptions>(args.Station)
                            : std::nullopt);
    return guard.ExitStatus();
}
