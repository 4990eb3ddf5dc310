// bravik-cli watch: production mode. Each target is flashed once when it is plugged in, several
// at once; a plug is a path and port that appears in the listing, and it is forgotten when it
// leaves it, so that a device plugged in again is flashed again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/device_commands.h"
#include "cli/flash_commands.h"
#include "cli/flash_job.h"
#include "cli/flash_messages.h"
#include "cli/interruption.h"
#include "cli/load.h"
#include "cli/run_log.h"
#include "cli/targets.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest sleep between two looks at the signals and the jobs.
constexpr auto IDLE_TICK = 100ms;
constexpr auto BUSY_TICK = 50ms;

struct SRunning {
    PresentTarget Plug;
    std::unique_ptr<CFlashJob> Job;
    bool Changed = false;  // the interfaces may have changed while it ran (a plug, an unplug)
};

// "2026-12-15 09:30:02": the local time of a flash, to the second.
std::string LocalTime(std::chrono::system_clock::time_point time) {
    std::string text = FormatLocalTime(time).substr(0, 19);
    if (text.size() > 10) text[10] = ' ';
    return text;
}

std::string Tally(unsigned flashed, unsigned failed) {
    return std::to_string(flashed) + " flashed, " + std::to_string(failed) + " failed";
}

}  // namespace

int Watch(const WatchOptions& options, std::ostream& out, std::ostream& err) {
    CDownloader loaded;
    const auto started = std::chrono::system_clock::now();
    const int status = LoadForFlashing(loaded, options.HexPath, options.Force, err);
    if (status != EXIT_OK && status != EXIT_FINDINGS) return status;
    CRunLog log(options.LogPath, loaded, options.Force, err);
    if (status == EXIT_FINDINGS)
        log.AddRun(FlashResult::Refused, started,
                   options.HexPath + " has findings; nothing was sent");
    if (status != EXIT_OK) return status;

    CInterruptionGuard guard;
    const auto waiter = MakeDeviceChangeWaiter();
    err << "bravik-cli: watching for " << TARGET_TITLE << " devices to flash with "
        << EscapeControls(options.HexPath) << " (checksum " << FormatChecksum(loaded.GetChecksum())
        << "); Ctrl-C stops\n"
        << std::flush;

    std::vector<PresentTarget> plugs;  // seen in the listing and not gone since
    std::vector<SRunning> running;
    unsigned flashed = 0, failed = 0;
    Interruption handled = Interruption::None;
    bool stopped = false;
    bool stopShown = false;
    bool changed = true;
    bool retry = false;  // a plug is pending: it waits for the end of an earlier write to its node
    auto lastScan = Clock::now();

    for (;;) {
        const Interruption asked = Asked(guard);
        if (asked != handled) {
            std::vector<const CFlashJob*> left;
            for (const SRunning& r : running) left.push_back(r.Job.get());
            if (handled == Interruption::None)
                err << "bravik-cli: no longer watching for new devices"
                    << (left.empty() ? "" : "; " + FinishingLine(left, "")) << '\n';
            if (asked == Interruption::Stop && !left.empty()) {
                err << "bravik-cli: stopping the writes in progress\n";
                for (SRunning& r : running) r.Job->RequestStop();
                stopped = true;
            }
            err << std::flush;
            handled = asked;
        }

        // Ended flashes first, so that a plug waiting for one of them starts in this same round.
        for (auto r = running.begin(); r != running.end();) {
            if (!r->Job->IsDone()) {
                ++r;
                continue;
            }
            const FlashOutcome& outcome = r->Job->GetOutcome();
            (outcome.Status == EXIT_OK ? flashed : failed)++;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f s", outcome.Seconds);
            out << LocalTime(outcome.Started) << ' ' << ResultLine(outcome) << " (" << seconds
                << "; " << Tally(flashed, failed) << ")\n"
                << std::flush;
            if (stopped && outcome.Incomplete)
                err << RecoveryLine(outcome, options.HexPath) << '\n';
            log.Add(outcome);
            // A device unplugged and plugged in again between two listings leaves the listing as
            // it was: its flash fails, and the plug now present may be a new one. When the
            // interfaces changed while the flash ran, that plug is forgotten, so that the next
            // listing flashes it if it is still there. A device that fails while nothing is
            // plugged or unplugged is not written again.
            if (outcome.Status != EXIT_OK && !stopped && r->Changed) {
                std::erase(plugs, r->Plug);
                retry = true;
            }
            r = running.erase(r);
        }
        if (handled == Interruption::None &&
            (changed || retry || Clock::now() - lastScan >= TARGET_RESCAN)) {
            const std::vector<PresentTarget> present = ListTargets();
            lastScan = Clock::now();
            retry = false;
            std::erase_if(plugs, [&](const PresentTarget& p) {
                return std::find(present.begin(), present.end(), p) == present.end();
            });
            for (const PresentTarget& p : present) {
                if (std::find(plugs.begin(), plugs.end(), p) != plugs.end()) continue;
                // Plugged in again while the write to its last plug is still failing: pending,
                // and flashed as soon as that one has ended if it is still present.
                if (std::any_of(running.begin(), running.end(),
                                [&](const SRunning& r) { return r.Plug.Path == p.Path; })) {
                    retry = true;
                    continue;
                }
                plugs.push_back(p);
                err << "bravik-cli: flashing " << EscapeControls(DeviceLabel(p.Path, p.Port))
                    << '\n'
                    << std::flush;
                // A stop (Ctrl-Z) waits while any device is written; the job's thread takes the
                // hold with it.
                if (running.empty()) guard.HoldStops(true);
                running.push_back(
                    {p, std::make_unique<CFlashJob>(loaded.GetImage(), FlashTarget{p.Path, p.Port},
                                                    ARRIVAL_GRACE)});
            }
        }

        // One line per stop held off; with no write left, a stop that waited takes effect.
        const bool stopWaiting = !running.empty() && guard.StopWaiting();
        if (stopWaiting && !stopShown) {
            std::vector<const CFlashJob*> left;
            for (const SRunning& r : running) left.push_back(r.Job.get());
            err << StopHeldLine(left, "bravik-cli: ") << '\n' << std::flush;
        }
        stopShown = stopWaiting;
        if (running.empty()) guard.HoldStops(false);

        if (handled != Interruption::None && running.empty()) break;
        changed = waiter->Wait(running.empty() ? IDLE_TICK : BUSY_TICK);
        if (changed)
            for (SRunning& r : running) r.Changed = true;
    }
    err << "bravik-cli: " << Tally(flashed, failed) << '\n';
    return stopped ? EXIT_INTERRUPTED : EXIT_OK;
}

}  // namespace bravik::cli
