// bravik-cli's device commands: the HID interface listing (text and JSON), and the options of
// download and watch.
#include "cli/device_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "cli/commands.h"
#include "cli/flash_commands.h"
#include "cli/operator_line.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"
#include "download/failure.h"
#include "download/target_ids.h"
#include "flash/options.h"
#include "flash/targets.h"
#include "i18n/marker.h"

namespace bravik::cli {
namespace {

// The identity counts only when Identified is set; an interface whose identity could not be read
// is never marked as the target, whatever its id fields hold.
bool IsTarget(const HidInterfaceInfo& i) {
    return i.Identified && IsTargetIdentity(i.VendorID, i.ProductID);
}

// "0E8F:310D": an identity as the product writes it everywhere but in JSON.
std::string IdText(unsigned vendor, unsigned product) {
    // The masks hold each id to four digits, so the text is nine characters and fits the buffer
    // with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", vendor & 0xFFFFu, product & 0xFFFFu);
    return text;
}

// The JSON form of one id: lower case, without a prefix, and padded with zeros, so 0x310D gives
// "310d" and 0x1F gives "001f".
std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

// Columns on a terminal: a UTF-8 character takes one, whatever its bytes.
std::size_t Columns(const std::string& text) {
    // Counts the bytes that do not continue a character, those whose top two bits are not 10. "é"
    // is C3 A9: C3 is counted and A9 is not, which gives one column for two bytes.
    std::size_t columns = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++columns;
    return columns;
}

// Rows of cells as a table: every column but the last padded to its widest cell, two spaces
// between columns; `rightAligned[i]` for columns of numbers.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
    // Two passes: the widths must be known from all the rows before the first one can be padded.
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The list of widths grows as longer rows turn up, so rows need not have the same
            // number of cells.
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], Columns(row[i]));
        }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // This cannot go below zero, since the width is the largest column count found for
            // this position. In a column six wide, a cell of four gets two spaces.
            const std::string pad(widths[i] - Columns(row[i]), ' ');
            // A last cell aligned to the left gets no padding, which keeps spaces off the line's
            // end and lets a long name run on freely.
            const bool last = i + 1 == row.size();
            if (i > 0) line += "  ";
            // Columns beyond the end of rightAligned are aligned to the left.
            if (i < rightAligned.size() && rightAligned[i])
                line += pad + row[i];
            else
                line += last ? row[i] : row[i] + pad;
        }
        text += line + '\n';
    }
    return text;
}

int List(bool json, std::ostream& out, std::ostream& err) {
    const auto interfaces = EnumerateHidInterfaces(DefaultHidPlatform());
    // JSON is handled before the empty case, so a script still gets a valid document, an empty
    // array, when no interface is present.
    if (json) {
        out << FormatInterfacesJson(interfaces) << '\n';
        return EXIT_OK;
    }
    // Finding nothing is not a failure: the note goes to the error stream, standard output stays
    // empty and the status is 0.
    if (interfaces.empty()) {
        err << "bravik-cli: " << Say(N_("no HID interfaces found")) << '\n';
        return EXIT_OK;
    }
    // Where the platform gives interfaces short names to type for their long paths (Windows),
    // they come first, beside the paths.
    const bool shortNames = std::any_of(interfaces.begin(), interfaces.end(),
                                        [](const HidInterfaceInfo& i) { return !i.Name.empty(); });
    // The column names stay English, as a header that scripts may read.
    std::vector<std::vector<std::string>> rows = {{"NODE", "ID", "PORT", "SERIAL", "OUT", "NAME"}};
    // The short name is put in front in three places: here, in each row and in rightAligned. All
    // three must agree, or the cells would stand under the wrong headings and the wrong column
    // would be aligned as numbers.
    if (shortNames) rows[0].insert(rows[0].begin(), "SHORT");
    for (const HidInterfaceInfo& i : interfaces) {
        // Names, nodes, ports and serials come from the devices and the file system: shown escaped.
        std::string name =
            i.ProductName.empty() ? Say(N_("(no name)")) : EscapeControls(i.ProductName);
        // The marks are added to the name because it is the last column, where extra text does not
        // widen the table for the other rows. An interface can carry both marks.
        if (IsTarget(i)) {
            name += "  ";
            name += Say(N_("[target]"));
        }
        if (i.OpenError) {
            name += "  ";
            name += Say(N_("(cannot open: %1)"), {SystemErrorText(i.OpenError)});
        }
        // The cells follow the order of the header. A missing value gets a placeholder rather than
        // an empty cell, so a row split at spaces keeps its fields in place up to the name.
        rows.push_back({EscapeControls(i.Path),
                        i.Identified ? IdText(i.VendorID, i.ProductID) : "????:????",
                        i.Port.empty() ? "-" : EscapeControls(i.Port),
                        i.SerialNumber.empty() ? "-" : EscapeControls(i.SerialNumber),
                        std::to_string(i.OutputReportByteLength), name});
        if (shortNames)
            rows.back().insert(rows.back().begin(), i.Name.empty() ? "-" : EscapeControls(i.Name));
    }
    // The one true entry is OUT, the only column of numbers. With the short names in front, it
    // moves from index 4 to index 5 along with its column.
    std::vector<bool> rightAligned = {false, false, false, false, true, false};
    if (shortNames) rightAligned.insert(rightAligned.begin(), false);
    out << FormatTable(rows, rightAligned);
    return EXIT_OK;
}

std::string WaitLimit() { return std::to_string(static_cast<long>(MAX_WAIT_SECONDS)); }

// The validator of --wait: empty when `text` is a number of seconds it takes, else what is wrong
// (CLI11 puts "--wait: " before it). Not a number, not finite or out of range are one mistake,
// said in one short line.
std::string CheckWaitSeconds(const std::string& text) {
    // Reads the number the same way in any locale. Comparing stop with end refuses text left over,
    // as in "5s". "nan" is parsed but fails both comparisons, "inf" fails the upper one, and an
    // empty text gives an error code.
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error == std::errc() && stop == end && seconds >= 0 && seconds <= MAX_WAIT_SECONDS)
        return {};
    return "SECONDS must be a number from 0 to " + WaitLimit();
}

}  // namespace

// CLI11 keeps a reference to `text` and fills it during parsing, after this function has returned,
// so the string must live until then. The callers hold it in a shared_ptr that the command's
// callback captures.
void AddFlashOption(CLI::App& command, flash::FlashOption option, std::string& text,
                    const std::string& help) {
    // The option is captured by value because the check runs later, during parsing. A bad value is
    // therefore refused before the command's callback starts. The validator's empty name keeps it
    // from adding a description of its own to the help.
    command.add_option(flash::FlashOptionText(option), text, help)
        ->option_text(flash::FlashOptionValue(option))
        ->check(CLI::Validator(
            [option](const std::string& value) { return flash::CheckFlashOption(option, value); },
            ""));
}

// Turns the texts gathered by AddFlashOption into values, and is meant for a command's callback,
// when parsing has filled them. An empty text stands for an option that was not given and leaves
// the default in place.
flash::FlashOptions TakeFlashOptions(
    std::initializer_list<std::pair<flash::FlashOption, const std::string*>> given) {
    flash::FlashOptions options;
    for (const auto& [option, text] : given)
        if (!text->empty()) (void)flash::TakeFlashOption(option, *text, options);  // checked
    return options;
}

const char* const EXPECT_CHECKSUM_HELP =
    "refuse the file (exit 6) unless its image checksum is XXXX (4 digits, as checksum prints "
    "it) or its file's SHA-256 is XXXX (64 digits, as checksum --sha256 prints it)";

std::string TargetName() { return IdText(VID_TARGET, PID_TARGET); }

std::string FormatInterfacesJson(const std::vector<HidInterfaceInfo>& interfaces) {
    // Made an array from the start, so that no interfaces give [] and not null. The ordered type
    // writes the keys in the order they are added below.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const HidInterfaceInfo& i : interfaces) {
        nlohmann::ordered_json entry;
        entry["path"] = i.Path;
        if (!i.Name.empty()) entry["short_name"] = i.Name;
        // Vendor, product and report length keep their keys and become null when unknown, while
        // short_name and serial are left out when empty. Readers of the JSON have to allow for
        // both.
        entry["vendor"] = i.Identified ? nlohmann::ordered_json(Hex4(i.VendorID)) : nullptr;
        entry["product"] = i.Identified ? nlohmann::ordered_json(Hex4(i.ProductID)) : nullptr;
        // A length of zero is written as null here, where the text table prints 0.
        entry["output_report_length"] =
            i.OutputReportByteLength ? nlohmann::ordered_json(i.OutputReportByteLength) : nullptr;
        entry["name"] = i.ProductName;
        entry["port"] = i.Port;
        if (!i.SerialNumber.empty()) entry["serial"] = i.SerialNumber;
        entry["target"] = IsTarget(i);
        list.push_back(std::move(entry));
    }
    // Names come from devices: bytes that are not UTF-8 are replaced rather than failing the list.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Only registers the commands; their callbacks run later, inside app.parse. The streams and
// `status` are captured by reference and must outlive that call, and the command's result comes
// back through `status`. Values local to this function are held in shared_ptr objects that the
// callbacks copy, since CLI11 writes to them after this function has returned.
void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status) {
    auto json = std::make_shared<bool>(false);
    CLI::App* list = app.add_subcommand(
        "list",
        "List the HID interfaces present: node, vendor:product, port, serial number, output "
        "report length, name");
    list->add_flag("--json", *json, "a JSON array, one object per interface");
    list->callback([&, json] { status = List(*json, out, err); });

    auto download = std::make_shared<DownloadOptions>();
    auto wait = std::make_shared<double>(0);
    CLI::App* downloadCommand = app.add_subcommand(
        "download", "Send the image of an Intel HEX file to the " + TargetName() + " device");
    downloadCommand->add_option("FILE.hex", download->HexPath, "Intel HEX file")->required();
    downloadCommand
        ->add_option("--path", download->Path,
                     "send to this interface only (a node as list prints it); not with --all")
        ->option_text("NODE");
    downloadCommand->add_flag("--all", download->All,
                              "send to every target present at once; not with --path");
    // The option itself is kept because its value cannot tell a missing --wait from --wait 0: both
    // leave 0 in `wait`.
    auto* waitOption = downloadCommand
                           ->add_option("--wait", *wait,
                                        "wait up to SECONDS (at most " + WaitLimit() +
                                            ", a week) for a target to appear, then send")
                           ->check(CLI::Validator(CheckWaitSeconds, ""))
                           ->option_text("SECONDS");
    downloadCommand->add_flag("--force", download->Force,
                              "send the file even when bravik-cli check has findings");
    downloadCommand->add_flag("--allow-unsigned", download->AllowUnsigned,
                              "send the file even when bravik-cli verify refuses its signature");
    auto downloadLog = std::make_shared<std::string>();
    AddFlashOption(*downloadCommand, flash::FlashOption::Log, *downloadLog,
                   "append the flash record here instead of the default log");
    auto downloadChecksum = std::make_shared<std::string>();
    AddFlashOption(*downloadCommand, flash::FlashOption::ExpectChecksum, *downloadChecksum,
                   EXPECT_CHECKSUM_HELP);
    // Runs inside app.parse, so the exception thrown for --all with --path reaches the handler in
    // Run as a parse error and ends as EXIT_USAGE, before anything is loaded or sent.
    downloadCommand->callback([&, download, wait, waitOption, downloadLog, downloadChecksum] {
        // Said here rather than with CLI11's excludes(), whose "Excludes:" would run into the
        // help's descriptions.
        if (download->All && !download->Path.empty()) throw CLI::ExcludesError("--all", "--path");
        // WaitSeconds is set only when --wait was given, so that a given 0 stays distinct from no
        // option at all.
        if (*waitOption) download->WaitSeconds = *wait;
        const flash::FlashOptions shared =
            TakeFlashOptions({{flash::FlashOption::Log, downloadLog.get()},
                              {flash::FlashOption::ExpectChecksum, downloadChecksum.get()}});
        download->LogPath = shared.LogPath;
        // Both members come from the one --expect-checksum option, which takes either the image
        // checksum or the file's SHA-256.
        download->Expected = {shared.Expected, shared.ExpectedSha256};
        status = Download(*download, out, err);
    });

    auto watch = std::make_shared<WatchOptions>();
    CLI::App* watchCommand = app.add_subcommand(
        "watch", "Flash each " + TargetName() + " device once as it is plugged in, until Ctrl-C");
    watchCommand->add_option("FILE.hex", watch->HexPath, "Intel HEX file")->required();
    watchCommand->add_flag("--force", watch->Force,
                           "flash the file even when bravik-cli check has findings");
    watchCommand->add_flag("--allow-unsigned", watch->AllowUnsigned,
                           "flash the file even when bravik-cli verify refuses its signature");
    auto watchLog = std::make_shared<std::string>();
    AddFlashOption(*watchCommand, flash::FlashOption::Log, *watchLog,
                   "append the flash records here instead of the default log");
    auto watchChecksum = std::make_shared<std::string>();
    AddFlashOption(*watchCommand, flash::FlashOption::ExpectChecksum, *watchChecksum,
                   EXPECT_CHECKSUM_HELP);
    // Read as the window's --count is: the same values, the same refusal.
    auto watchCount = std::make_shared<std::string>();
    // Taken as text like the other shared options, so a bad count is refused during parsing,
    // before the watch begins. Without the option, Count keeps the default of FlashOptions.
    AddFlashOption(*watchCommand, flash::FlashOption::Count, *watchCount,
                   "end (exit 0) after N successful flashes; the writes in progress finish");
    // The shared_ptr objects are captured by value, which keeps the option storage alive for as
    // long as the command exists; capturing them by reference would leave the callback with
    // variables that are gone.
    watchCommand->callback([&, watch, watchLog, watchChecksum, watchCount] {
        const flash::FlashOptions shared =
            TakeFlashOptions({{flash::FlashOption::Log, watchLog.get()},
                              {flash::FlashOption::ExpectChecksum, watchChecksum.get()},
                              {flash::FlashOption::Count, watchCount.get()}});
        watch->LogPath = shared.LogPath;
        watch->Expected = {shared.Expected, shared.ExpectedSha256};
        watch->Count = shared.Count;
        status = Watch(*watch, out, err);
    });
}

}  // namespace bravik::cli
