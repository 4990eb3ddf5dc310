// The command line of the window programs (bravik on Linux, Bravik.exe on Windows), read once for
// both: --help, --version, the station's --station FILE and the options every flashing front end
// shares (flash/options.h, as bravik-cli reads them), and a mistake told instead of a window
// opened on it.
#pragma once

#include <string>
#include <vector>

#include "ui/station.h"

namespace bravik {

// The exit status of a command line with a mistake in it (nothing is opened).
inline constexpr int WINDOW_EXIT_USAGE = 2;

// --- The texts of a mistake (the program's name and "Try '... --help'." around them) ---
inline constexpr const char* WINDOW_UNKNOWN_OPTION = "unknown option %1";
inline constexpr const char* WINDOW_UNEXPECTED_ARGUMENT = "unexpected argument %1";
inline constexpr const char* WINDOW_TRY_HELP = "Try '%1 --help'.";
// %1 the languages there are (i18n::LanguageList), %2 what was given.
inline constexpr const char* WINDOW_BAD_LANGUAGE = "--language is %1, not \"%2\"";

// What the arguments that are not the program's own are.
enum class EToolkitArguments {
    None,        // Windows: every argument is the program's; any other is a mistake
    SingleDash,  // Qt: its options have one dash (-platform, -style) and may take a value; an
                 // unknown option with two dashes is a mistake
};

struct WindowArguments {
    enum class Kind {
        Window,   // the main window
        Station,  // the station window, with Station
        Help,     // print WindowUsage and end
        Version,  // print WindowVersion and end
        Mistake,  // say Mistake and end with WINDOW_EXIT_USAGE
    };
    Kind Run = Kind::Window;
    StationOptions Station;
    std::string Mistake;  // one line: what is wrong
    // --language: "de", "zh_CN" or "en"; "" for the system's (i18n/language.h).
    std::string Language;
};

// Reads the arguments after the program's name. --help (or -h) and --version are answered
// whatever else is there. The program's options are --station FILE, --language LANG (for either
// window) and the shared ones, each
// also written --name=value; the shared ones go with --station only. A value that is refused
// says what flash/options.h says of it.
WindowArguments ReadWindowArguments(const std::vector<std::string>& args,
                                    EToolkitArguments toolkit);

// The help of `program` ("bravik", "Bravik"); with the toolkit's options when `toolkit` has any.
std::string WindowUsage(const std::string& program, EToolkitArguments toolkit);
// "bravik 2.0.0".
std::string WindowVersion(const std::string& program);

}  // namespace bravik
