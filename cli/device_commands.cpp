// bravik-cli's device commands: the HID interface listing and the download with its messages.
#include "cli/device_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>

#include "cli/commands.h"
#include "cli/load.h"
#include "cli/terminal_text.h"
#include "device/linux/hidraw_platform.h"
#include "download/downloader.h"
#include "download/protocol.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t PROGRESS_PER_PERCENT = PROGRESS_DONE / 100;

bool IsTarget(const HidInterfaceInfo& i) {
    return i.Identified && i.VendorID == VID_TARGET && i.ProductID == PID_TARGET;
}

std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

std::string TargetName() { return Hex4(VID_TARGET) + ":" + Hex4(PID_TARGET); }

int List(std::ostream& out, std::ostream& err) {
    const auto interfaces = EnumerateHidInterfaces(DefaultHidPlatform());
    if (interfaces.empty()) {
        const HidrawRoots roots = HidrawRoots::FromEnvironment();
        err << "bravik-cli: no HID interfaces in " << (roots.Sysfs / "class" / "hidraw").string()
            << '\n';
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
        if (i.OpenError != 0) out << "  (cannot open: " << std::strerror(i.OpenError) << ')';
        out << '\n';
    }
    return EXIT_OK;
}

// Sends the image while drawing the progress bar on stderr; returns Download's result.
bool DownloadWithProgress(CDownloader& downloader) {
    auto transfer = std::async(std::launch::async, [&] { return downloader.Download(); });
    // The transfer thread only stores the counter; this thread reads it, as the window's timer
    // does.
    while (transfer.wait_for(100ms) != std::future_status::ready)
        std::cerr << '\r' << FormatProgressBar(downloader.GetProgress()) << std::flush;
    const bool ok = transfer.get();
    std::cerr << '\r' << FormatProgressBar(downloader.GetProgress()) << '\n' << std::flush;
    return ok;
}

int Download(const std::string& hexPath, bool force, std::ostream& out, std::ostream& err) {
    CDownloader downloader;
    if (int status = LoadOrReport(downloader, hexPath, err); status != EXIT_OK) return status;
    // A file the reading could not fully trust is not sent unless the operator insists; the
    // device is not even opened.
    if (!downloader.GetDiagnosis().IsClean()) {
        PrintFindings(hexPath, downloader.GetDiagnosis(), err);
        if (!force) {
            err << "bravik-cli: " << hexPath
                << " has findings; nothing was sent (--force sends it anyway)\n";
            return EXIT_FINDINGS;
        }
    }

    downloader.OpenDevice();
    if (!downloader.IsDeviceOpen()) {
        err << "Can't open device!\n";
        // Say why, so that an operator need not guess: the first present target that failed.
        bool explained = false;
        for (const HidInterfaceInfo& target :
             EnumerateHidInterfaces(DefaultHidPlatform(), VID_TARGET, PID_TARGET)) {
            if (target.OpenError == 0) continue;
            err << ExplainOpenFailure(target) << '\n';
            explained = true;
            break;
        }
        if (!explained)
            err << "bravik-cli: no " << TargetName()
                << " device among the HID interfaces (bravik-cli list shows them)\n";
        return EXIT_NO_DEVICE;
    }

    const bool progressBar = &err == &std::cerr && ::isatty(STDERR_FILENO);
    const bool ok = progressBar ? DownloadWithProgress(downloader) : downloader.Download();
    if (!ok) {
        err << "Download error!\n";
        if (downloader.GetOutputReportLength() < MIN_REPORT_LENGTH)
            err << "bravik-cli: the device's output reports are "
                << downloader.GetOutputReportLength() << " bytes, fewer than the "
                << MIN_REPORT_LENGTH << " a report needs; nothing was sent\n";
        else if (const std::string reason = DefaultHidrawPlatform().LastErrorText();
                 !reason.empty())
            err << "bravik-cli: " << reason << '\n';
        return EXIT_TRANSFER;
    }
    downloader.CloseDevice();
    out << "Download successful!\n";
    return EXIT_OK;
}

}  // namespace

std::string ExplainOpenFailure(const HidInterfaceInfo& target) {
    const std::string device = "bravik-cli: " + target.Path + " (" + TargetName() + ")";
    switch (target.OpenError) {
        case EACCES:
        case EPERM:
            return device +
                   ": permission denied. Grant access with a udev rule, e.g. in "
                   "/etc/udev/rules.d/70-bravik.rules: KERNEL==\"hidraw*\", "
                   "ATTRS{idVendor}==\"" +
                   Hex4(VID_TARGET) + "\", ATTRS{idProduct}==\"" + Hex4(PID_TARGET) +
                   "\", MODE=\"0660\", TAG+=\"uaccess\" (then udevadm control --reload && "
                   "udevadm trigger, and replug), or run as a member of the node's group.";
        case EBUSY:
            return device + ": busy, another program holds it. Close that program and try again.";
        default:
            return device + ": cannot be opened: " + std::strerror(target.OpenError) + '.';
    }
}

std::string FormatProgressBar(std::int32_t progress, int width) {
    progress = std::clamp(progress, 0, PROGRESS_DONE);
    const int filled =
        static_cast<int>(static_cast<std::int64_t>(progress) * width / PROGRESS_DONE);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%4d%%", progress / PROGRESS_PER_PERCENT);
    return "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]" + percent;
}

void AddDeviceCommands(CLI::App& app, std::ostream& out, std::ostream& err, int& status) {
    CLI::App* list = app.add_subcommand(
        "list", "List the HID interfaces present: node, vendor:product, output report length");
    list->callback([&] { status = List(out, err); });

    auto hexPath = std::make_shared<std::string>();
    auto force = std::make_shared<bool>(false);
    CLI::App* download = app.add_subcommand(
        "download", "Send the image of an Intel HEX file to the " + TargetName() + " device");
    download->add_option("FILE.hex", *hexPath, "Intel HEX file")->required();
    download->add_flag("--force", *force, "send the file even when bravik-cli check has findings");
    download->callback([&, hexPath, force] { status = Download(*hexPath, *force, out, err); });
}

}  // namespace bravik::cli
