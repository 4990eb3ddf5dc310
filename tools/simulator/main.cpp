// bravik-sim: a simulated 0E8F:310D device (and a few other HID devices) in a folder, for
// watching and checking a download without hardware.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "image/bin_writer.h"
#include "image/errors.h"
#include "tools/simulator/device_tree.h"

namespace {

const char* Kind(bravik::sim::TreeEntry::Node node) {
    switch (node) {
        case bravik::sim::TreeEntry::Node::Terminal:
            return "target (pseudo-terminal)";
        case bravik::sim::TreeEntry::Node::Unopenable:
            return "cannot be opened";
        case bravik::sim::TreeEntry::Node::File:
            break;
    }
    return "file";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bravik::sim;
    CLI::App app{
        "Simulates the 0E8F:310D device and other HID devices in a folder. Point "
        "bravik-cli at it with the printed BRAVIK_SYSFS and BRAVIK_DEV, then download.",
        "bravik-sim"};
    std::string root, imageOut;
    TreeOptions options;
    std::uint32_t hangUpAt = 0;
    long toleranceMs = 50, stallMs = 2000;
    bool once = false;
    app.add_option("--root", root, "folder for the device tree (gets sys/ and dev/)")->required();
    app.add_option("--report-length", options.Target.ReportLength,
                   "output report length of the target, report-ID byte included (below 9 a host "
                   "must refuse)")
        ->check(CLI::Range(2, 4096))
        ->default_val(65);
    app.add_flag("--report-ids", options.ReportIds, "the target's descriptor numbers its reports");
    app.add_flag("--second-target", options.SecondTarget, "a second target after the first");
    app.add_flag("--unopenable-target", options.UnopenableTarget,
                 "a target before the first whose node cannot be opened");
    app.add_flag(
        "--no-target", [&](std::int64_t) { options.WorkingTarget = false; },
        "leave out the working target (with --unopenable-target: only that one)");
    auto* hangUp = app.add_option("--hangup-at", hangUpAt,
                                  "unplug when data report K arrives (K and later never received)")
                       ->check(CLI::Range(0, 2047));
    app.add_option("--image-out", imageOut,
                   "write the image of each transfer to FILE (raw, 16,384 bytes)");
    app.add_option("--tolerance-ms", toleranceMs,
                   "the longest a report may reach the simulator after it was written; the pauses "
                   "are checked against arrival times within this margin")
        ->default_val(50);
    app.add_option("--stall-timeout-ms", stallMs, "silence that ends a transfer")
        ->default_val(2000);
    app.add_flag("--once", once,
                 "exit after the first transfer: 0 when it was complete and correct");
    CLI11_PARSE(app, argc, argv);
    if (*hangUp) options.Target.HangUpAt = hangUpAt;
    options.Target.Tolerance = std::chrono::milliseconds(toleranceMs);
    options.Target.StallTimeout = std::chrono::milliseconds(stallMs);

    // Ctrl-C and kill end the simulator through the main loop, so the tree is removed.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        CDeviceTree tree(std::filesystem::absolute(root), options);
        std::cout << "export BRAVIK_SYSFS=" << tree.Sysfs().string() << '\n'
                  << "export BRAVIK_DEV=" << tree.Dev().string() << '\n';
        for (const TreeEntry& e : tree.Entries()) {
            char line[200];
            std::snprintf(line, sizeof line, "# hidraw%-3u %04x:%04x  output %3u  %s, %s\n",
                          e.Number, e.VendorId, e.ProductId, e.OutputReportByteLength,
                          e.Name.c_str(), Kind(e.NodeKind));
            std::cout << line;
        }
        std::cout << "# waiting for a download (Ctrl-C ends)" << std::endl;

        const timespec noWait{};
        for (;;) {
            if (::sigtimedwait(&stop, nullptr, &noWait) > 0) return 0;
            auto next = tree.WaitForTransfer(std::chrono::milliseconds(100));
            if (!next) continue;
            auto& [target, report] = *next;
            std::cout << "target " << target << " (" << tree.Target(target).Node().string()
                      << "): " << FormatSummary(report) << std::flush;
            if (!imageOut.empty()) {
                bravik::WriteBinFile(imageOut, report.Image);
                std::cout << "image written to " << imageOut << std::endl;
            }
            if (once) return report.Valid() ? 0 : 1;
            if (report.EndReason.starts_with("hung up")) {
                tree.Target(target).Replug();
                std::cout << "target " << target << " plugged in again" << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "bravik-sim: " << error.what() << '\n';
        return 2;
    }
}
