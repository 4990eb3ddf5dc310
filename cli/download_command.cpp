// bravik-cli download: one device, a given one, all of them or the next to arrive, each on a
// thread of its own, with its progress, its result line and its record in the flash log.
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "cli/device_commands.h"
#include "cli/flash_commands.h"
#include "cli/flash_job.h"
#include "cli/flash_messages.h"
#include "cli/interruption.h"
#include "cli/load.h"
#include "cli/progress_view.h"
#include "cli/run_log.h"
#include "cli/targets.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"
#include "download/failure.h"
#include "ui/texts.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often the waiting loop looks at the jobs and the signals, and redraws the progress.
constexpr auto TICK = 50ms;
// Bars in a block of several devices are short, so that a line with a port fits 80 columns.
constexpr int BLOCK_BAR_WIDTH = 20;

std::string Seconds(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// The targets a run flashes, as present now: all of them, the one at --path, or the first.
std::vector<FlashTarget> PresentTargets(const DownloadOptions& options) {
    const std::vector<PresentTarget> present = ListTargets();
    if (!options.Path.empty()) {
        const std::optional<PresentTarget> named = TargetForPath(options.Path, present);
        if (!named) return {};
        return {{named->Path, named->Port}};
    }
    std::vector<FlashTarget> picked;
    for (const PresentTarget& t : present) {
        picked.push_back({t.Path, t.Port});
        if (!options.All) break;
    }
    return picked;
}

// What a wait is for: "0E8F:310D device", or the --path given.
std::string Awaited(const DownloadOptions& options) {
    return options.Path.empty() ? TARGET_TITLE + " device" : options.Path;
}

// Waits for the targets of the run to appear; empty when none did in time. Sets `interrupted`
// when a signal ended the wait.
std::vector<FlashTarget> WaitForTargets(const DownloadOptions& options,
                                        const CInterruptionGuard& guard, std::ostream& err,
                                        bool& interrupted) {
    std::vector<FlashTarget> targets = PresentTargets(options);
    if (!targets.empty()) return targets;
    const auto seconds = *options.WaitSeconds;
    err << "bravik-cli: waiting up to " << Seconds(seconds) << " s for a "
        << EscapeControls(Awaited(options)) << "...\n"
        << std::flush;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    const auto waiter = MakeDeviceChangeWaiter();
    auto lastScan = Clock::now();
    while (targets.empty()) {
        if (guard.SignalCount() > 0) {
            interrupted = true;
            return {};
        }
        const auto now = Clock::now();
        if (now >= deadline) return {};
        const auto wait = std::min<Clock::duration>(deadline - now, 100ms);
        const bool changed = waiter->Wait(std::chrono::ceil<std::chrono::milliseconds>(wait));
        if (changed || Clock::now() - lastScan >= TARGET_RESCAN) {
            targets = PresentTargets(options);
            lastScan = Clock::now();
        }
    }
    return targets;
}

std::string ProgressLine(const CFlashJob& job, const FlashTarget& target) {
    const std::string label = EscapeControls(DeviceLabel(target.Path, target.Port));
    const std::string bar = FormatProgressBar(job.GetProgress(), BLOCK_BAR_WIDTH);
    if (!job.IsDone()) return label + " " + bar;
    return label + " " + bar + (job.GetOutcome().Status == EXIT_OK ? " done" : " failed");
}

// Runs one job per target until all are done, following the signals; prints the results and
// logs them. Returns the run's exit status.
int RunJobs(const DownloadOptions& options, const std::vector<FlashTarget>& targets,
            const FirmwareImage& image, std::chrono::milliseconds grace, CInterruptionGuard& guard,
            CRunLog& log, std::ostream& out, std::ostream& err) {
    const bool terminal = &err == &std::cerr && StderrIsTerminal();
    const bool block = options.All && terminal && EnableCursorMovement();
    const bool bar = !options.All && terminal;

    // A stop (Ctrl-Z) waits until no device is being written; the job threads take the hold.
    guard.HoldStops(true);
    std::vector<std::unique_ptr<CFlashJob>> jobs;
    for (const FlashTarget& target : targets)
        jobs.push_back(std::make_unique<CFlashJob>(image, target, grace));

    std::vector<bool> reported(jobs.size(), false);
    CProgressBlock progress(err, jobs.size(), StderrColumns());
    Interruption handled = Interruption::None;
    bool stopped = false;
    bool stopShown = false;
    bool barShown = false;
    // Each finished device's line as soon as it ends, unless a block of bars holds the screen.
    const auto report = [&](std::size_t i) {
        const FlashOutcome& outcome = jobs[i]->GetOutcome();
        reported[i] = true;
        log.Add(outcome);
        if (!options.All) {
            if (outcome.Status == EXIT_OK)
                out << Headline(outcome) << '\n' << std::flush;
            else
                err << Headline(outcome) << "\nbravik-cli: " << EscapeControls(outcome.Reason)
                    << '\n';
        } else if (outcome.Status == EXIT_OK) {
            out << ResultLine(outcome) << '\n' << std::flush;
        } else {
            err << ResultLine(outcome) << '\n';
        }
        if (stopped && outcome.Incomplete) err << RecoveryLine(outcome, options.HexPath) << '\n';
    };

    for (bool running = true; running;) {
        running = false;
        for (const auto& job : jobs) running = running || !job->IsDone();

        const Interruption asked = Asked(guard);
        if (asked != handled && running) {
            std::vector<CFlashJob*> left;
            for (const auto& job : jobs)
                if (!job->IsDone()) left.push_back(job.get());
            if (barShown) err << '\n';
            progress.Detach();  // the lines below end the block: a new one is drawn under them
            if (asked == Interruption::Finish) {
                err << FinishingLine({left.begin(), left.end()}, "bravik-cli: ") << '\n'
                    << std::flush;
            } else {
                err << "bravik-cli: stopping the write" << (left.size() == 1 ? "" : "s") << '\n'
                    << std::flush;
                for (CFlashJob* job : left) job->RequestStop();
                stopped = true;
            }
            handled = asked;
        }
        // One line per stop held off; a stop that came and went (fg) may come again.
        const bool stopWaiting = running && guard.StopWaiting();
        if (stopWaiting && !stopShown) {
            std::vector<const CFlashJob*> left;
            for (const auto& job : jobs)
                if (!job->IsDone()) left.push_back(job.get());
            if (barShown) err << '\n';
            progress.Detach();
            err << StopHeldLine(left, "bravik-cli: ") << '\n' << std::flush;
        }
        stopShown = stopWaiting;

        if (block) {
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < jobs.size(); ++i)
                lines.push_back(ProgressLine(*jobs[i], targets[i]));
            progress.Draw(lines);
        } else if (bar && (barShown || jobs[0]->IsSending())) {
            // Drawn from the moment the device is open, so that a failed open draws none.
            err << '\r' << FormatProgressBar(jobs[0]->GetProgress()) << std::flush;
            barShown = true;
        }
        if (!block)
            for (std::size_t i = 0; i < jobs.size(); ++i)
                if (!reported[i] && jobs[i]->IsDone()) {
                    if (barShown) err << '\n';
                    report(i);
                }
        if (running) std::this_thread::sleep_for(TICK);
    }
    // No device is written any more: a stop that waited takes effect here, before the results.
    guard.HoldStops(false);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (!reported[i]) report(i);

    int failedStatus = EXIT_OK;
    for (const auto& job : jobs)
        if (job->GetOutcome().Status != EXIT_OK) failedStatus = job->GetOutcome().Status;
    if (failedStatus == EXIT_OK) return EXIT_OK;
    // Asked to stop, a flash that did not succeed is the operator's stop, whatever ended it: a
    // stalled device times out rather than stops, and that is still a stopped run.
    if (stopped) return EXIT_INTERRUPTED;
    return options.All ? EXIT_TRANSFER : failedStatus;
}

}  // namespace

int Download(const DownloadOptions& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::system_clock::now();
    CDownloader loaded;
    const int status = LoadForFlashing(loaded, options.HexPath, options.Force, err);
    if (status != EXIT_OK && status != EXIT_FINDINGS) return status;
    CRunLog log(options.LogPath, loaded, options.Force, err);
    if (status == EXIT_FINDINGS)
        log.AddRun(FlashResult::Refused, started,
                   options.HexPath + " has findings; nothing was sent", options.Path);
    if (status != EXIT_OK) return status;

    // Signals are held off from here: the waiting ends on the first one, the writes do not.
    CInterruptionGuard guard;
    std::vector<FlashTarget> targets;
    std::chrono::milliseconds grace{0};
    if (options.WaitSeconds) {
        bool interrupted = false;
        targets = WaitForTargets(options, guard, err, interrupted);
        if (interrupted) {
            err << "bravik-cli: interrupted while waiting; nothing was sent\n";
            log.AddRun(
                FlashResult::Error, started,
                "Interrupted while waiting for a " + Awaited(options) + "; nothing was sent.",
                options.Path);
            return EXIT_INTERRUPTED;
        }
        grace = ARRIVAL_GRACE;
        if (targets.empty()) {
            const std::string reason = "No " + Awaited(options) + " appeared within " +
                                       Seconds(*options.WaitSeconds) + " s.";
            err << MSG_NO_DEVICE << "\nbravik-cli: " << EscapeControls(reason) << '\n';
            log.AddRun(FlashResult::Error, started, reason, options.Path);
            return EXIT_NO_DEVICE;
        }
    } else if (options.All) {
        targets = PresentTargets(options);
        if (targets.empty()) {
            const std::string reason = ExplainOpenFailure({OpenFailureKind::NoDevice, {}, {}});
            err << MSG_NO_DEVICE << "\nbravik-cli: " << reason << '\n';
            log.AddRun(FlashResult::Error, started, reason);
            return EXIT_NO_DEVICE;
        }
    } else {
        // The search (or the given path) decides; a failure to find or open is the job's.
        targets.push_back({options.Path, {}});
    }
    return RunJobs(options, targets, loaded.GetImage(), grace, guard, log, out, err);
}

}  // namespace bravik::cli
