// Reading the window programs' command line: the station's file, the shared options by
// flash/options.h, and every argument that is neither the program's nor the toolkit's refused.
#include "ui/window_arguments.h"

#include <optional>

#include "flash/options.h"
#include "i18n/language.h"
#include "ui/bravik_version.h"
#include "ui/messages.h"
#include "ui/station_texts.h"

namespace bravik {
namespace {

// Turns the argument list into one WindowArguments value and builds the help and version texts.
// Reading takes two passes: the first looks only for help and version, the second takes names with
// their values and returns at the first mistake. Whether the shared options were allowed is
// decided after the second pass, so their order relative to --station does not matter.
constexpr const char* STATION_OPTION = "--station";
constexpr const char* LANGUAGE_OPTION = "--language";

// Starts from a fresh result, so a mistake carries none of the options read before it.
WindowArguments Mistake(std::string text) {
    WindowArguments read;
    read.Run = WindowArguments::Kind::Mistake;
    read.Mistake = std::move(text);
    return read;
}

}  // namespace

WindowArguments ReadWindowArguments(const std::vector<std::string>& args,
                                    EToolkitArguments toolkit) {
    // This pass runs before any value is paired with its option, so "--log --help" answers with
    // the help.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") return {WindowArguments::Kind::Help, {}, {}, {}};
        if (arg == "--version") return {WindowArguments::Kind::Version, {}, {}, {}};
    }
    WindowArguments read;
    bool station = false;
    const char* withoutStation = nullptr;  // a shared option given, for --station only
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only a name with two dashes is split, at its first equals sign: "--count=5" gives
        // "--count" and "5". "--log=" gives an empty value, which counts as given.
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const std::optional<flash::FlashOption> shared = flash::FindFlashOption(name);
        // With SingleDash, words without a dash are passed over too, since one may be the value of
        // the toolkit option before it: both parts of "-platform xcb" are skipped.
        if (name != STATION_OPTION && name != LANGUAGE_OPTION && !shared) {
            // The toolkit's own (one dash, and what follows it), or a mistake.
            if (toolkit == EToolkitArguments::SingleDash && !name.starts_with("--")) continue;
            return Mistake(
                FillText(name.starts_with("-") ? WINDOW_UNKNOWN_OPTION : WINDOW_UNEXPECTED_ARGUMENT,
                         {name}));
        }
        if (!value) {
            if (i + 1 >= args.size()) return Mistake(FillText(STATION_MISSING_VALUE, {name}));
            // The next argument is the value whatever it looks like; advancing i keeps it from
            // being read as a name.
            value = args[++i];
        }
        if (name == LANGUAGE_OPTION) {
            read.Language = i18n::MatchLanguage(*value);
            if (read.Language.empty())
                return Mistake(FillText(WINDOW_BAD_LANGUAGE, {i18n::LanguageList(), *value}));
            continue;
        }
        if (!shared) {
            station = true;
            // A repeated --station replaces the earlier file.
            read.Station.HexPath = *value;
            continue;
        }
        // With several shared options, the last one is named in the message below.
        withoutStation = flash::FlashOptionText(*shared);
        if (std::string error = flash::TakeFlashOption(*shared, *value, read.Station.Flash);
            !error.empty())
            return Mistake(std::move(error));
    }
    // --language sets neither variable, so alone it leaves Run at Window.
    if (station) {
        read.Run = WindowArguments::Kind::Station;
    } else if (withoutStation) {
        return Mistake(FillText(STATION_NEEDS_FILE, {withoutStation}));
    }
    return read;
}

std::string WindowUsage(const std::string& program, EToolkitArguments toolkit) {
    const bool toolkitOptions = toolkit == EToolkitArguments::SingleDash;
    std::string usage = "Usage: " + program + " [--help | --version] [--language LANG]" +
                        (toolkitOptions ? " [toolkit options]" : "") + "\n";
    usage += "       " + program + " --station FILE.hex";
    // The synopsis follows the FLASH_OPTIONS table, but the descriptions below are written by
    // hand: a new shared option needs its own line there.
    for (const flash::FlashOptionName& option : flash::FLASH_OPTIONS)
        usage += std::string(" [") + option.Name + " " + option.Value + "]";
    usage +=
        "\n"
        "The window of Bravik: loads an Intel HEX firmware file and sends it to the 0E8F:310D\n"
        "device. The command-line tool is bravik-cli.\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "  --language LANG  the language of the windows: " +
        i18n::LanguageList() +
        "\n"
        "                   (default: the system's)\n"
        "\n"
        "  --station FILE.hex      open the flashing station with this firmware and start it:\n"
        "                          every device present and every one plugged in is flashed\n"
        "                          once per plug (a file with findings is refused)\n"
        "  --log FILE              the flash log the station appends to (default: the user's)\n"
        "  --expect-checksum XXXX  the approved firmware's checksum: another one is refused\n"
        "  --count N               stop by itself after N devices flashed successfully\n";
    if (toolkitOptions) {
        usage +=
            "\n"
            "Any other argument with one dash goes to Qt (-platform, -display, -style...).\n";
    }
    return usage;
}

std::string WindowVersion(const std::string& program) {
    return program + " " + BRAVIK_VERSION_TEXT;
}

}  // namespace bravik
