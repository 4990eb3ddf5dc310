// bravik-cli's device commands: the HID interface listing (text and JSON), and the options of
// download and watch.
#include "cli/device_commands.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/flash_commands.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"
#include "download/failure.h"
#include "flash/targets.h"

namespace bravik::cli {
namespace {

bool IsTarget(const HidInterfaceInfo& i) {
    return i.Identified && flash::IsTargetIdentity(i.VendorID, i.ProductID);
}

std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

int List(bool json, std::ostream& out, std::ostream& err) {
    const auto interfaces = EnumerateHidInterfaces(DefaultHidPlatform());
    if (json) {
        out << FormatInterfacesJson(interfaces) << '\n';
        return EXIT_OK;
    }
    if (interfaces.empty()) {
        err << "bravik-cli: no HID interfaces found\n";
        return EXIT_OK;
    }
    for (const HidInterfaceInfo& i : interfaces) {
        char line[64];
        const std::string id =
            i.Identified ? Hex4(i.VendorID) + ":" + Hex4(i.ProductID) : "????:????";
        // Names and nodes come from the devices and the file system: shown escaped, never raw.
        const std::string node = EscapeControls(i.Path);
        std::snprintf(line, sizeof line, "  %s  output %4u  ", id.c_str(),
                      unsigned{i.OutputReportByteLength});
        out << node << std::string(node.size() < 20 ? 20 - node.size() : 0, ' ') << line
            << (i.ProductName.empty() ? "(no name)" : EscapeControls(i.ProductName));
        if (IsTarget(i)) out << "  [target]";
        if (i.OpenError != 0) out << "  (cannot open: " << SystemErrorText(i.OpenError) << ')';
        out << '\n';
    }
    return EXIT_OK;
}

std::string WaitLimit() { return std::to_string(static_cast<long>(MAX_WAIT_SECONDS)); }

// The validator of --wait: empty when `text` is a number of seconds it takes, else what is wrong
// (CLI11 puts "--wait: " before it). Not a number, not finite or out of range are one mistake,
// said in one short line.
std::string CheckWaitSeconds(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error == std::errc() && stop == end && seconds >= 0 && seconds <= MAX_WAIT_SECONDS)
        return {};
    return "SECONDS must be a number from 0 to " + WaitLimit();
}

// An image checksum as --expect-checksum takes it: four hexadecimal digits in either case, with
// or without 0x before them.
std::optional<std::uint16_t> ParseChecksum(std::string text) {
    if (text.size() == 6 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    if (text.size() != 4) return std::nullopt;
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::string CheckChecksum(const std::string& text) {
    return ParseChecksum(text) ? std::string() : "XXXX must be four hexadecimal digits";
}

// Adds --expect-checksum to `command`, storing its text in `text`.
void AddExpectChecksum(CLI::App& command, std::string& text) {
    command
        .add_option("--expect-checksum", text,
                    "refuse the file (exit 6) unless its image checksum is XXXX (as checksum "
                    "prints it)")
        ->option_text("XXXX")
        ->check(CLI::Validator(CheckChecksum, "XXXX"));
}

}  // namespace

std::string TargetName() { return Hex4(VID_TARGET) + ":" + Hex4(PID_TARGET); }

std::string FormatInterfacesJson(const std::vector<HidInterfaceInfo>& interfaces) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const HidInterfaceInfo& i : interfaces) {
        nlohmann::ordered_json entry;
        entry["path"] = i.Path;
        entry["vendor"] = i.Identified ? nlohmann::ordered_json(Hex4(i.VendorID)) : nullptr;
        entry["product"] = i.Identified ? nlohmann::ordered_json(Hex4(i.ProductID)) : nullptr;
        entry["output_report_length"] =
            i.OutputReportByteLength ? nlohmann::ordered_json(i.OutputReportByteLength) : nullptr;
        entry["name"] = i.ProductName;
        entry["port"] = i.Port;
        entry["target"] = IsTarget(i);
        list.push_back(std::move(entry));
    }
    // Names come from devices: bytes that are not UTF-8 are replaced rather than failing the list.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status) {
    auto json = std::make_shared<bool>(false);
    CLI::App* list = app.add_subcommand(
        "list", "List the HID interfaces present: node, vendor:product, output report length");
    list->add_flag("--json", *json, "a JSON array, one object per interface");
    list->callback([&, json] { status = List(*json, out, err); });

    auto download = std::make_shared<DownloadOptions>();
    auto wait = std::make_shared<double>(0);
    CLI::App* downloadCommand = app.add_subcommand(
        "download", "Send the image of an Intel HEX file to the " + TargetName() + " device");
    downloadCommand->add_option("FILE.hex", download->HexPath, "Intel HEX file")->required();
    auto* path = downloadCommand->add_option(
        "--path", download->Path, "send to this interface only (a path as list prints it)");
    downloadCommand->add_flag("--all", download->All, "send to every target present at once")
        ->excludes(path);
    auto* waitOption = downloadCommand
                           ->add_option("--wait", *wait,
                                        "wait up to SECONDS (at most " + WaitLimit() +
                                            ", a week) for a target to appear, then send")
                           ->check(CLI::Validator(CheckWaitSeconds, "SECONDS"));
    downloadCommand->add_flag("--force", download->Force,
                              "send the file even when bravik-cli check has findings");
    downloadCommand->add_option("--log", download->LogPath,
                                "append the flash record here instead of the default log");
    auto downloadChecksum = std::make_shared<std::string>();
    AddExpectChecksum(*downloadCommand, *downloadChecksum);
    downloadCommand->callback([&, download, wait, waitOption, downloadChecksum] {
        if (*waitOption) download->WaitSeconds = *wait;
        if (!downloadChecksum->empty())
            download->ExpectedChecksum = ParseChecksum(*downloadChecksum);
        status = Download(*download, out, err);
    });

    auto watch = std::make_shared<WatchOptions>();
    CLI::App* watchCommand = app.add_subcommand(
        "watch", "Flash each " + TargetName() + " device once as it is plugged in, until Ctrl-C");
    watchCommand->add_option("FILE.hex", watch->HexPath, "Intel HEX file")->required();
    watchCommand->add_flag("--force", watch->Force,
                           "flash the file even when bravik-cli check has findings");
    watchCommand->add_option("--log", watch->LogPath,
                             "append the flash records here instead of the default log");
    auto watchChecksum = std::make_shared<std::string>();
    AddExpectChecksum(*watchCommand, *watchChecksum);
    watchCommand
        ->add_option("--count", watch->Count,
                     "end (exit 0) after N successful flashes; the writes in progress finish")
        ->option_text("N")
        ->check(CLI::Range(1u, std::numeric_limits<unsigned>::max()));
    watchCommand->callback([&, watch, watchChecksum] {
        if (!watchChecksum->empty()) watch->ExpectedChecksum = ParseChecksum(*watchChecksum);
        status = Watch(*watch, out, err);
    });
}

}  // namespace bravik::cli
