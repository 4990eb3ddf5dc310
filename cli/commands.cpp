// bravik-cli's argument parsing and its image commands (checksum, check, convert, verify).
#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/device_commands.h"
#include "cli/load.h"
#include "cli/operator_line.h"
#include "cli/run_log.h"
#include "cli/terminal_text.h"
#include "cli/verify_command.h"
#include "encoding/utf8_path.h"
#include "flash/loaded_firmware.h"
#include "flash/signature.h"
#include "flash/texts.h"
#include "i18n/language.h"
#include "i18n/marker.h"
#include "i18n/translate.h"
#include "image/bin_writer.h"
#include "image/errors.h"

namespace bravik::cli {
namespace {

int Checksum(const std::string& hexPath, bool sha256, std::ostream& out, std::ostream& err) {
    std::optional<flash::CLoadedFirmware> firmware;
    if (int status = LoadOrReport(firmware, hexPath, err); status != EXIT_OK) return status;
    // The file's fingerprint alone, as sha256sum's first field, so scripts can compare the two.
    if (sha256)
        out << firmware->GetFileSha256() << '\n';
    else
        out << FormatChecksum(firmware->GetChecksum()) << '\n';
    return EXIT_OK;
}

int Check(const std::string& hexPath, std::ostream& out, std::ostream& err) {
    std::optional<flash::CLoadedFirmware> firmware;
    if (int status = LoadOrReport(firmware, hexPath, err); status != EXIT_OK) return status;
    const HexDiagnosis& diagnosis = firmware->GetDiagnosis();
    PrintFindings(hexPath, diagnosis, out);
    if (diagnosis.IsClean()) {
        out << Say(N_("%1: no findings, checksum %2"),
                   {EscapeControls(hexPath), FormatChecksum(firmware->GetChecksum())})
            << '\n';
        return EXIT_OK;
    }
    const std::string count = std::to_string(diagnosis.FindingCount);
    out << Say(diagnosis.FindingCount == 1 ? N_("%1: %2 finding") : N_("%1: %2 findings"),
               {EscapeControls(hexPath), count})
        << '\n';
    return EXIT_FINDINGS;
}

int Convert(const std::string& hexPath, const std::string& binPath, std::ostream& err) {
    // Replacing the input with its own image would destroy the only copy of the HEX file (also
    // through a link or another name of the same file).
    std::error_code notFound;
    if (std::filesystem::equivalent(PathFromUtf8(hexPath), PathFromUtf8(binPath), notFound)) {
        err << "bravik-cli: "
            << Say(N_("%1 is the input file itself; nothing was written"),
                   {EscapeControls(binPath)})
            << '\n';
        return EXIT_FILE;
    }
    std::optional<flash::CLoadedFirmware> firmware;
    if (int status = LoadOrReport(firmware, hexPath, err); status != EXIT_OK) return status;
    try {
        WriteBinFile(binPath, firmware->GetImage());
    } catch (const CFileOpenError& error) {
        err << "bravik-cli: "
            << Say(N_("cannot create %1: %2"), {EscapeControls(binPath), Reason(error.reason())})
            << '\n';
        return EXIT_FILE;
    } catch (const CFileError& error) {
        err << "bravik-cli: "
            << Say(N_("cannot write %1: %2"),
                   {EscapeControls(error.path()), Reason(error.reason())})
            << '\n';
        return EXIT_FILE;
    }
    return EXIT_OK;
}

// The end of every command, as careful tools end theirs: what was printed is flushed, and output
// that could not be written (a full disk, a reader that went away) is an error, exit 2, when the
// output is the command's result. For a flash the flash is the result: its status stands, and
// the lost output is only a warning, since the device was written (or not) all the same and its
// record is in the log.
int FinishOutput(int status, bool flashed, std::ostream& out, std::ostream& err) {
    errno = 0;
    out.flush();
    if (out.good()) {
        err.flush();
        return status;
    }
    // The system's reason when the final flush failed; a write that failed earlier left none.
    const int reason = errno;
    const std::string line = reason != 0 ? Say(N_("cannot write the output: %1"),
                                               {std::generic_category().message(reason)})
                                         : Say(N_("cannot write the output"));
    err << "bravik-cli: " << (flashed ? Say(N_("warning: %1"), {line}) : line) << '\n'
        << std::flush;
    return flashed ? status : EXIT_FILE;
}

}  // namespace

int LoadOrReport(std::optional<flash::CLoadedFirmware>& firmware, const std::string& hexPath,
                 std::ostream& err, const flash::KeyRing* keys) {
    try {
        std::error_code openError;
        firmware = flash::CLoadedFirmware::Read(hexPath, &openError, EHexInput::Stream, keys);
        if (!firmware) {
            err << "bravik-cli: "
                << Say(N_("cannot open %1: %2"), {EscapeControls(hexPath), Reason(openError)})
                << '\n';
            return EXIT_FILE;
        }
    } catch (const CHexFormatError& error) {
        err << Say(HEX_FORMAT_MESSAGE,
                   {EscapeControls(error.path()), std::to_string(error.lineNumber()),
                    std::to_string(error.dataByteIndex())})
            << '\n';
        return EXIT_FORMAT;
    } catch (const CFileError& error) {
        err << "bravik-cli: "
            << Say(N_("cannot read %1: %2"), {EscapeControls(error.path()), Reason(error.reason())})
            << '\n';
        return EXIT_FILE;
    }
    return EXIT_OK;
}

int LoadAndCheck(const std::string& hexPath, const ExpectedFirmware& expected,
                 flash::FlashConsent consent, std::optional<flash::CLoadedFirmware>& firmware,
                 flash::FlashCheck& check, std::ostream& err) {
    // A key file that is not trusted would leave every signature refused without a word of why
    // (a station's only key broken): each is said before the flash, as `verify` lists them.
    const flash::KeyRing keys = flash::ReadKeyRing(flash::TrustedKeyFolders());
    for (const std::string& problem : keys.Problems)
        err << "bravik-cli: "
            << Say(N_("warning: %1"), {Say(N_("key problem: %1"), {EscapeControls(problem)})})
            << '\n';
    if (const int status = LoadOrReport(firmware, hexPath, err, &keys)) return status;
    firmware->SetPin({expected.Checksum, flash::PIN_COMMAND_LINE, expected.Sha256});
    PrintFindings(hexPath, firmware->GetDiagnosis(), err);
    check = firmware->Check(consent);
    return EXIT_OK;
}

std::string DescribeRefusal(const flash::FlashCheck& check) {
    // The reason as the operator reads it; the record keeps it English.
    const std::string reason = EscapeControls(i18n::Tr(check.Reason));
    return check.Refusal == flash::FlashRefusal::Findings
               ? Say(N_("%1 (--force sends it anyway)"), {reason})
           : check.Refusal == flash::FlashRefusal::Signature
               ? Say(N_("%1 (--allow-unsigned sends it anyway)"), {reason})
               : reason;
}

int ReportRefusal(const flash::FlashCheck& check, CRunLog& log,
                  std::chrono::system_clock::time_point started, const std::string& device,
                  std::ostream& err) {
    if (check.Allowed()) return EXIT_OK;
    // Nothing is opened for a firmware that may not be sent.
    err << "bravik-cli: " << DescribeRefusal(check) << '\n' << std::flush;
    log.Report(log.Writer().AddRefusal(check, started, device));
    return EXIT_FINDINGS;
}

void PrintFindings(const std::string& hexPath, const HexDiagnosis& diagnosis, std::ostream& out) {
    // The finding's text alone is translated: the file's name and the line number stay as they are.
    for (const HexFinding& finding : diagnosis.Findings)
        out << EscapeControls(FormatFinding(hexPath, {finding.LineNumber, i18n::Tr(finding.Text)}))
            << '\n';
}

namespace {

// The program's one option with a value, before the command.
constexpr std::string_view LANGUAGE_OPTION = "--language";

// The command `argv` names when it is none of `app`'s: the first word that is no option and no
// option's value.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == LANGUAGE_OPTION) {
            ++i;
            continue;
        }
        if (word.empty() || word[0] == '-') continue;
        for (const CLI::App* command : app.get_subcommands({}))
            if (command->get_name() == word) return std::nullopt;
        return word;
    }
    return std::nullopt;
}

// The value of --language (or --language=...), read before the commands run so that every line
// they write is in it; "" when not given.
std::string LanguageArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == LANGUAGE_OPTION && i + 1 < argc) return argv[i + 1];
        if (word.starts_with(LANGUAGE_OPTION) &&
            word.substr(LANGUAGE_OPTION.size()).starts_with('='))
            return std::string(word.substr(LANGUAGE_OPTION.size() + 1));
    }
    return "";
}

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

}  // namespace

std::string ExitStatusHelp() {
    std::string text = std::string("Exit status") + ManualHint() + ":\n";
    for (const ExitStatusText& exit : EXIT_STATUS_TEXTS) {
        const std::string status = std::to_string(exit.Status);
        text += "  " + status + std::string(5 - status.size(), ' ') + exit.Meaning + '\n';
    }
    text.pop_back();
    return text;
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Bravik: firmware updater for the " + TargetName() + " HID device", "bravik-cli"};
    app.set_version_flag("--version", std::string("bravik-cli ") + BRAVIK_VERSION);
    // Set before the commands are added, which take it over.
    app.footer(ExitStatusHelp());
    app.require_subcommand(1);
    // Only -x and --xx options exist: a leading / is a path, on Windows too (set before the
    // commands are added, which take it over).
    app.allow_windows_style_options(false);

    int status = EXIT_OK;
    std::string hexPath, binPath;

    // The operator's lines in the chosen language; --json and the flash log stay English.
    std::string language;
    app.add_option(std::string(LANGUAGE_OPTION), language,
                   "the language of the operator's lines: " + i18n::LanguageList() +
                       " (default: the system's)")
        ->check([](const std::string& value) {
            return i18n::MatchLanguage(value).empty() ? i18n::LanguageList() + ", not " + value
                                                      : std::string();
        });
    i18n::SetCurrentLanguage(
        i18n::SystemLanguage(i18n::MatchLanguage(LanguageArgument(argc, argv))));

    CLI::App* checksum =
        app.add_subcommand("checksum", "Print the image checksum of an Intel HEX file");
    checksum->add_option("FILE.hex", hexPath, "Intel HEX file")->required();
    auto sha256 = std::make_shared<bool>(false);
    checksum->add_flag("--sha256", *sha256,
                       "print the file's SHA-256 (what sha256sum prints) instead");
    checksum->callback([&, sha256] { status = Checksum(hexPath, *sha256, out, err); });

    CLI::App* check = app.add_subcommand(
        "check", "List what the reading of an Intel HEX file ignores or cannot trust");
    check->add_option("FILE.hex", hexPath, "Intel HEX file")->required();
    check->callback([&] { status = Check(hexPath, out, err); });

    CLI::App* convert =
        app.add_subcommand("convert", "Write the 16,384-byte raw image of an Intel HEX file");
    convert->add_option("FILE.hex", hexPath, "Intel HEX file")->required();
    convert->add_option("OUT.bin", binPath, "raw image to write")->required();
    convert->callback([&] { status = Convert(hexPath, binPath, err); });

    CLI::App* verify = app.add_subcommand(
        "verify",
        "Say what the signature of an Intel HEX file is worth with the keys trusted here");
    verify->add_option("FILE.hex", hexPath, "Intel HEX file (its signature is FILE.hex.sig)")
        ->required();
    auto verifyJson = std::make_shared<bool>(false);
    verify->add_flag("--json", *verifyJson, "one JSON object instead of lines");
    auto verifyChecksum = std::make_shared<std::string>();
    AddFlashOption(*verify, flash::FlashOption::ExpectChecksum, *verifyChecksum,
                   EXPECT_CHECKSUM_HELP);
    verify->callback([&, verifyJson, verifyChecksum] {
        const flash::FlashOptions shared =
            TakeFlashOptions({{flash::FlashOption::ExpectChecksum, verifyChecksum.get()}});
        status = Verify(hexPath, {shared.Expected, shared.ExpectedSha256}, *verifyJson, out, err);
    });

    AddDeviceCommands(app, out, err, status);

    if (const auto unknown = UnknownCommand(app, argc, argv)) {
        err << "bravik-cli: unknown command '" << EscapeControls(*unknown) << "'; commands are "
            << CommandNames(app) << " (bravik-cli --help tells more)\n";
        return FinishOutput(EXIT_USAGE, false, out, err);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version are "errors" with status 0 that print to the given stream.
        status = app.exit(error, out, err) == 0 ? EXIT_OK : EXIT_USAGE;
    }
    const bool flashed = app.got_subcommand("download") || app.got_subcommand("watch");
    return FinishOutput(status, flashed, out, err);
}

}  // namespace bravik::cli
