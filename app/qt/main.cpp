// bravik: the Linux window. The application object runs the main dialog (or, with --station,
// the station window) modally and ends the program when it ends, or after a signal once no device
// is written (CQtProcessGuard); no saved setting. --help,
// --version and the station's arguments are read before any window system is needed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "flash/process_setup.h"
#include "ui/bravik_version.h"
#include "ui/qt/app_name.h"
#include "ui/qt/process_guard.h"
#include "ui/qt/station_window.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/station.h"

namespace bravik {

inline constexpr const char* USAGE_TEXT =
    "Usage: bravik [--help | --version] [toolkit options]\n"
    "       bravik --station FILE.hex [--log FILE] [--expect-checksum XXXX] [--count N]\n"
    "The window of Bravik: loads an Intel HEX firmware file and sends it to the 0E8F:310D\n"
    "device. The command-line tool is bravik-cli.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "  --station FILE.hex      open the flashing station with this firmware, already started\n"
    "                          when the file loads without findings: every device present and\n"
    "                          every one plugged in is flashed once per plug\n"
    "  --log FILE              the flash log the station appends to (default: the user's)\n"
    "  --expect-checksum XXXX  the approved firmware's checksum: another one is refused\n"
    "  --count N               stop by itself after N devices flashed successfully\n"
    "\n"
    "Any other argument goes to Qt (-platform, -display, -style...).\n";
inline constexpr const char* VERSION_TEXT = "bravik " BRAVIK_VERSION_TEXT "\n";

// The text an argument asks for (help or version), or null when the window is to run. Read
// before the application object exists: without a display, creating it would end the program.
const char* InformationAsked(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return USAGE_TEXT;
        if (std::strcmp(argv[i], "--version") == 0) return VERSION_TEXT;
    }
    return nullptr;
}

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

}  // namespace bravik

int main(int argc, char* argv[]) {
    // Without a standard fd the next file opened (a device) would take its number.
    if (!bravik::flash::SetUpProcess()) return EXIT_FAILURE;
    if (const char* text = bravik::InformationAsked(argc, argv)) {
        // Output that could not be written is an error, as for any tool.
        const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    std::string error;
    bool stationAsked = false;
    const auto station = bravik::ParseStationArguments(
        std::vector<std::string>(argv + 1, argv + argc), error, stationAsked);
    if (stationAsked && !station) {
        std::fprintf(stderr, "bravik: %s\nTry 'bravik --help'.\n", error.c_str());
        return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    // Before any window: a signal, a stop or the display's end waits for the devices written.
    bravik::CQtProcessGuard guard;
    bravik::NameApplication();
    bravik::CZR417UpdaterApp theApp;
    theApp.InitInstance(station);
    return guard.ExitStatus();
}
