// bravik-cli watch: production mode, a view over the engine's session that flashes each target
// once per plug, several at once: a line per flash with the running tally, a bar per device
// being flashed when a person watches, the records waiting for a log that refuses them, and the
// signals that end the watching or stop the writes.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/flash_commands.h"
#include "cli/flash_messages.h"
#include "cli/load.h"
#include "cli/operator_line.h"
#include "cli/progress_view.h"
#include "cli/run_log.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "flash/interruption.h"
#include "flash/loaded_firmware.h"
#include "flash/session.h"
#include "flash/texts.h"
#include "i18n/marker.h"
#include "i18n/translate.h"

namespace bravik::cli {
namespace {

using flash::CFlashSession;

// "2026-12-15 09:30:02": the local time of a flash, to the second.
std::string LocalTime(std::chrono::system_clock::time_point time) {
    std::string text = FormatLocalTime(time).substr(0, 19);
    if (text.size() > 10) text[10] = ' ';
    return text;
}

class CWatchView final : public flash::CSessionObserver {
public:
    CWatchView(const WatchOptions& options, CInterruptionGuard& guard, CRunLog& log,
               std::ostream& out, std::ostream& err)
        : m_options(options), m_guard(guard), m_log(log), m_out(out), m_err(err) {
        m_bBlock = &err == &std::cerr && StderrIsTerminal() && EnableCursorMovement();
    }

    void Attach(CFlashSession& session) { m_pSession = &session; }
    bool Stopped() const { return m_bStopped; }
    // The failed devices, each by its port (its path when the port is unknown).
    const std::vector<std::string>& Failed() const { return m_failed; }

    void OnTick() override {
        const std::vector<JobView> jobs = m_pSession->Jobs();
        const Interruption asked = Asked(m_guard);
        if (asked != m_handled) {
            EraseBars();
            if (m_handled == Interruption::None)
                m_err << "bravik-cli: "
                      << (jobs.empty() ? Say(N_("no longer watching for new devices"))
                                       : Say(N_("no longer watching for new devices; %1"),
                                             {FinishingLine(jobs, "")}))
                      << '\n';
            m_pSession->Finish();
            if (asked == Interruption::Stop && !jobs.empty()) {
                m_err << "bravik-cli: " << Say(N_("stopping the writes in progress")) << '\n';
                m_pSession->StopWrites();
                m_bStopped = true;
            }
            m_err << std::flush;
            m_handled = asked;
        }
        // One line per stop held off; with no write left, a stop that waited takes effect.
        const bool stopWaiting = !jobs.empty() && m_guard.StopWaiting();
        if (stopWaiting && !m_bStopShown) {
            EraseBars();
            m_err << StopHeldLine(jobs, "bravik-cli: ") << '\n' << std::flush;
        }
        m_bStopShown = stopWaiting;
        ShowBacklog();
        DrawBars(jobs);
    }

    // Takes the bars off the screen before a line is written where they were; the next tick
    // draws them again below it.
    void EraseBars() {
        if (m_pBars) m_pBars->Erase();
    }

    // A stop (Ctrl-Z) waits while any device is written; the job threads take the hold.
    void OnWriting(bool writing) override { m_guard.HoldStops(writing); }

    void OnJobStarted(const JobView& job) override {
        EraseBars();
        m_err << "bravik-cli: "
              << Say(N_("flashing %1"),
                     {EscapeControls(flash::DeviceLabel(job.Target.Path, job.Target.Port))})
              << '\n'
              << std::flush;
    }

    void OnJobFinished(const JobView&, const FlashOutcome& outcome) override {
        EraseBars();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", outcome.Seconds);
        // The time and the tally before the reason, so that the line ends with the reason's
        // own sentence.
        m_out << LocalTime(outcome.Started) << ' '
              << EscapeControls(flash::DeviceLabel(outcome.Device, outcome.Port) + ": " +
                                i18n::Tr(flash::Headline(outcome)))
              << " (" << seconds << "; "
              << i18n::Tr(TallyText(m_pSession->Succeeded(), m_pSession->Failed())) << ')';
        if (outcome.Result != FlashResult::Success) {
            m_failed.push_back(outcome.Port.empty() ? outcome.Device : outcome.Port);
            if (!outcome.Reason.empty()) m_out << ' ' << EscapeControls(i18n::Tr(outcome.Reason));
        }
        m_out << '\n' << std::flush;
        if (m_bStopped && outcome.Incomplete)
            m_err << RecoveryLine(outcome, m_options.HexPath) << '\n';
    }

    void OnJobRecorded(unsigned, const flash::WrittenRecord& record) override {
        EraseBars();
        m_log.Report(record);
    }

private:
    // A line each time the number of records waiting for the log changes, while the watch goes
    // on: at its end the engine gives up what still waits, and Report prints it.
    void ShowBacklog() {
        const unsigned limit = m_options.Count;
        if (m_handled != Interruption::None || (limit != 0 && m_pSession->Succeeded() >= limit))
            return;
        const flash::LogBacklog backlog = m_pSession->RecordBacklog();
        if (backlog == m_backlog) return;
        EraseBars();
        m_log.ReportBacklog(backlog);
        m_backlog = backlog;
    }

    // On a terminal, a bar per device being flashed, below the lines written so far.
    void DrawBars(const std::vector<JobView>& jobs) {
        if (!m_bBlock) return;
        std::vector<ProgressRow> rows;
        for (const JobView& job : jobs)
            if (!job.Done)
                rows.push_back({job.Target.Path.empty() ? job.Device : job.Target.Path,
                                job.Target.Port, job.Progress, ""});
        if (!m_pBars || m_pBars->GetLineCount() != rows.size()) {
            EraseBars();
            m_pBars.reset();
            if (rows.empty()) return;
            m_pBars = std::make_unique<CProgressBlock>(m_err, rows.size(), StderrColumns());
        }
        m_pBars->Draw(FormatProgressRows(rows, StderrColumns()));
    }

    const WatchOptions& m_options;
    CInterruptionGuard& m_guard;
    CRunLog& m_log;
    std::ostream& m_out;
    std::ostream& m_err;
    CFlashSession* m_pSession = nullptr;
    Interruption m_handled = Interruption::None;
    bool m_bStopped = false;
    bool m_bStopShown = false;
    std::vector<std::string> m_failed;
    flash::LogBacklog m_backlog;  // as last shown
    bool m_bBlock = false;
    std::unique_ptr<CProgressBlock> m_pBars;
};

}  // namespace

int Watch(const WatchOptions& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::system_clock::now();
    std::optional<flash::CLoadedFirmware> firmware;
    flash::FlashCheck check;
    if (const int status =
            LoadAndCheck(options.HexPath, options.Expected, {options.Force, options.AllowUnsigned},
                         firmware, check, err))
        return status;
    CRunLog log(options.LogPath, firmware->Source(flash::MODE_CLI, check), err);
    if (const int refused = ReportRefusal(check, log, started, {}, err)) return refused;

    CInterruptionGuard guard;
    const std::string checksum = FormatChecksum(firmware->GetChecksum());
    err << "bravik-cli: "
        << (options.Count == 0
                ? Say(N_("watching for %1 devices to flash with %2 (checksum %3); Ctrl-C stops"),
                      {TARGET_TITLE, EscapeControls(options.HexPath), checksum})
                : Say(N_("watching for %1 devices to flash with %2 (checksum %3) until %4 "
                         "succeeded; Ctrl-C stops"),
                      {TARGET_TITLE, EscapeControls(options.HexPath), checksum,
                       std::to_string(options.Count)}))
        << '\n'
        << std::flush;

    flash::SessionPlan plan;
    plan.Mode = flash::SessionPlan::Kind::EachPlug;
    plan.SuccessLimit = options.Count;
    CWatchView view(options, guard, log, out, err);
    CFlashSession session(firmware->GetImage(), plan, log.Writer(), view);
    view.Attach(session);
    const flash::SessionSummary summary = session.Run();
    view.EraseBars();
    err << "bravik-cli: " << TallyLine(summary.Succeeded, view.Failed()) << '\n';
    return view.Stopped() ? EXIT_INTERRUPTED : EXIT_OK;
}

}  // namespace bravik::cli
