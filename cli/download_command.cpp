// bravik-cli download: one device, a given one, all of them or the next to arrive, as a view over
// the engine's session: its progress, its result lines and the signals that finish or stop it.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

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

std::string Seconds(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// The exit status of one device's flash.
int StatusOf(const FlashOutcome& outcome) {
    if (outcome.Result == FlashResult::Success) return EXIT_OK;
    if (outcome.Stopped) return EXIT_INTERRUPTED;
    return outcome.Opened ? EXIT_TRANSFER : EXIT_NO_DEVICE;
}

// What the operator sees of a download session: the wait, a progress bar (a block of them for
// --all on a terminal), a line per device, and the signals turned into Finish and StopWrites.
class CDownloadView final : public flash::CSessionObserver {
public:
    CDownloadView(const DownloadOptions& options, CInterruptionGuard& guard, CRunLog& log,
                  std::ostream& out, std::ostream& err)
        : m_options(options), m_guard(guard), m_log(log), m_out(out), m_err(err) {
        const bool terminal = &err == &std::cerr && StderrIsTerminal();
        m_bBlock = options.All && terminal && EnableCursorMovement();
        m_bBar = !options.All && terminal;
    }

    void Attach(CFlashSession& session) { m_pSession = &session; }

    // After the session: the lines a block of bars held back, and the run's exit status.
    int Finish(const flash::SessionSummary& summary) {
        if (summary.End == flash::SessionEnd::WaitEnded) {
            m_err << "bravik-cli: " << Say(N_("interrupted while waiting; nothing was sent"))
                  << '\n';
            ReportRunRecords();
            return EXIT_INTERRUPTED;
        }
        if (summary.End == flash::SessionEnd::NoTarget) {
            m_err << i18n::Tr(MSG_NO_DEVICE)
                  << "\nbravik-cli: " << EscapeControls(i18n::Tr(summary.Reason)) << '\n';
            ReportRunRecords();
            return EXIT_NO_DEVICE;
        }
        int failedStatus = EXIT_OK;
        std::size_t succeeded = 0;
        std::vector<std::string> failed;
        for (Row& row : m_rows) {
            if (!row.Reported) Report(row);
            if (StatusOf(row.Outcome) != EXIT_OK) {
                failedStatus = StatusOf(row.Outcome);
                failed.push_back(row.Outcome.Port.empty() ? row.Outcome.Device : row.Outcome.Port);
            } else {
                ++succeeded;
            }
        }
        if (m_options.All) m_err << TallyLine(succeeded, failed) << '\n';
        if (failedStatus == EXIT_OK) return EXIT_OK;
        // Asked to stop, a flash that did not succeed is the operator's stop, whatever ended it:
        // a stalled device times out rather than stops, and that is still a stopped run.
        if (m_bStopped) return EXIT_INTERRUPTED;
        return m_options.All ? EXIT_TRANSFER : failedStatus;
    }

    void OnWaiting(std::chrono::milliseconds) override {
        m_err << "bravik-cli: "
              << Say(N_("waiting up to %1 s for a %2..."),
                     {Seconds(*m_options.WaitSeconds),
                      EscapeControls(CFlashSession::Awaited(m_options.Path))})
              << '\n'
              << std::flush;
    }

    void OnTick() override {
        if (!m_bWriting) {
            // Waiting: the first signal ends the wait.
            if (m_guard.SignalCount() > 0) m_pSession->Finish();
            return;
        }
        std::vector<JobView> left;
        for (const JobView& job : m_pSession->Jobs())
            if (!job.Done) left.push_back(job);
        const Interruption asked = Asked(m_guard);
        if (asked != m_handled && !left.empty()) {
            EndBar();
            if (m_pProgress)
                m_pProgress
                    ->Detach();  // the lines below end the block: a new one is drawn under them
            if (asked == Interruption::Finish) {
                m_err << FinishingLine(left, "bravik-cli: ") << '\n' << std::flush;
                m_pSession->Finish();
            } else {
                m_err << "bravik-cli: "
                      << Say(left.size() == 1 ? N_("stopping the write")
                                              : N_("stopping the writes"))
                      << '\n'
                      << std::flush;
                m_pSession->StopWrites();
                m_bStopped = true;
            }
            m_handled = asked;
        }
        // One line per stop held off; a stop that came and went (fg) may come again.
        const bool stopWaiting = !left.empty() && m_guard.StopWaiting();
        if (stopWaiting && !m_bStopShown) {
            EndBar();
            if (m_pProgress) m_pProgress->Detach();
            m_err << StopHeldLine(left, "bravik-cli: ") << '\n' << std::flush;
        }
        m_bStopShown = stopWaiting;

        for (const JobView& job : m_pSession->Jobs()) Update(job);
        Draw();
    }

    void OnWriting(bool writing) override {
        m_bWriting = writing;
        if (!writing) Draw();
        // A stop (Ctrl-Z) waits until no device is being written; the job threads take the
        // hold. Released, a stop that waited takes effect here, before the results.
        m_guard.HoldStops(writing);
    }

    void OnJobStarted(const JobView& job) override { m_rows.push_back({job, {}, false, false}); }

    void OnJobFinished(const JobView& job, const FlashOutcome& outcome) override {
        Row* row = Find(job.Id);
        if (!row) return;
        row->View = job;
        row->Outcome = outcome;
        row->Done = true;
        // Each finished device's line as soon as it ends, unless a block of bars holds the
        // screen.
        if (m_bBlock) return;
        if (m_bBarShown) {
            m_err << '\r' << FormatProgressBar(job.Progress) << '\n';
            m_bBarShown = false;
        }
        Report(*row);
    }

    void OnJobRecorded(unsigned, const flash::WrittenRecord& record) override {
        m_log.Report(record);
    }

    void OnRunRecorded(const flash::WrittenRecord& record) override {
        m_runRecords.push_back(record);
    }

private:
    struct Row {
        JobView View;
        FlashOutcome Outcome;
        bool Done = false;
        bool Reported = false;
    };

    Row* Find(unsigned id) {
        for (Row& row : m_rows)
            if (row.View.Id == id) return &row;
        return nullptr;
    }

    void Update(const JobView& job) {
        if (Row* row = Find(job.Id); row && !row->Done) row->View = job;
    }

    void Draw() {
        if (m_bBlock) {
            std::vector<ProgressRow> rows;
            for (const Row& row : m_rows)
                rows.push_back({row.View.Target.Path, row.View.Target.Port, row.View.Progress,
                                !row.Done                                    ? ""
                                : row.Outcome.Result == FlashResult::Success ? Say(N_("done"))
                                                                             : Say(N_("failed"))});
            const std::vector<std::string> lines = FormatProgressRows(rows, StderrColumns());
            if (!m_pProgress || m_pProgress->GetLineCount() != lines.size())
                m_pProgress =
                    std::make_unique<CProgressBlock>(m_err, lines.size(), StderrColumns());
            m_pProgress->Draw(lines);
        } else if (m_bBar && !m_rows.empty() && !m_rows[0].Done &&
                   (m_bBarShown || m_rows[0].View.Sending)) {
            // Drawn from the moment the device is open, so that a failed open draws none.
            m_err << '\r' << FormatProgressBar(m_rows[0].View.Progress) << std::flush;
            m_bBarShown = true;
        }
    }

    // Ends a bar line before other lines are written under it.
    void EndBar() {
        if (m_bBarShown) m_err << '\n';
        m_bBarShown = false;
    }

    void Report(Row& row) {
        const FlashOutcome& outcome = row.Outcome;
        row.Reported = true;
        if (!m_options.All) {
            // In the operator's language; the record keeps the English.
            if (outcome.Result == FlashResult::Success)
                m_out << i18n::Tr(flash::Headline(outcome)) << " ("
                      << EscapeControls(flash::DeviceLabel(outcome.Device, outcome.Port)) << ")\n"
                      << std::flush;
            else
                m_err << i18n::Tr(flash::Headline(outcome))
                      << "\nbravik-cli: " << EscapeControls(i18n::Tr(outcome.Reason)) << '\n';
        } else if (outcome.Result == FlashResult::Success) {
            m_out << ResultLine(outcome) << '\n' << std::flush;
        } else {
            m_err << FailureLine(outcome, m_options.HexPath) << '\n';
        }
        if (m_bStopped && outcome.Incomplete)
            m_err << RecoveryLine(outcome, m_options.HexPath) << '\n';
    }

    void ReportRunRecords() {
        for (const flash::WrittenRecord& record : m_runRecords) m_log.Report(record);
    }

    const DownloadOptions& m_options;
    CInterruptionGuard& m_guard;
    CRunLog& m_log;
    std::ostream& m_out;
    std::ostream& m_err;
    CFlashSession* m_pSession = nullptr;
    bool m_bBlock = false;
    bool m_bBar = false;
    bool m_bWriting = false;
    bool m_bStopped = false;
    bool m_bStopShown = false;
    bool m_bBarShown = false;
    Interruption m_handled = Interruption::None;
    std::unique_ptr<CProgressBlock> m_pProgress;
    std::vector<Row> m_rows;
    std::vector<flash::WrittenRecord> m_runRecords;
};

}  // namespace

int Download(const DownloadOptions& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::system_clock::now();
    std::optional<flash::CLoadedFirmware> firmware;
    flash::FlashCheck check;
    if (const int status =
            LoadAndCheck(options.HexPath, options.Expected, {options.Force, options.AllowUnsigned},
                         firmware, check, err))
        return status;
    CRunLog log(options.LogPath, firmware->Source(flash::MODE_CLI, check), err);
    if (const int refused = ReportRefusal(check, log, started, options.Path, err)) return refused;

    flash::SessionPlan plan;
    plan.Path = options.Path;
    plan.All = options.All;
    if (options.WaitSeconds)
        plan.Wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::duration<double>(*options.WaitSeconds));
    // Signals are held off from here: the waiting ends on the first one, the writes do not.
    CInterruptionGuard guard;
    CDownloadView view(options, guard, log, out, err);
    CFlashSession session(firmware->GetImage(), plan, log.Writer(), view);
    view.Attach(session);
    return view.Finish(session.Run());
}

}  // namespace bravik::cli
