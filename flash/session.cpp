// The wait-flash-record loop: the targets of a run (or every plug), a job for each, a record for
// every job and for a run that flashed nothing, and the observer told of each step.
#include "flash/session.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "download/failure.h"
#include "flash/texts.h"

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a round of the loop sleeps at most: looking at the jobs and the observer's signals,
// and waiting for devices when none is written.
constexpr auto BUSY_TICK = 50ms;
constexpr auto IDLE_TICK = 100ms;

std::string SecondsText(std::chrono::milliseconds wait) {
    std::ostringstream text;
    text << std::chrono::duration<double>(wait).count();
    return text.str();
}

bool Contains(const std::vector<PresentTarget>& list, const PresentTarget& target) {
    return std::find(list.begin(), list.end(), target) != list.end();
}

// The same plug, by its identity: whatever its path or port, and whatever the arrival source
// said, a plug is flashed once.
bool HasPlug(const std::vector<PresentTarget>& list, const PresentTarget& target) {
    return std::any_of(list.begin(), list.end(),
                       [&](const PresentTarget& p) { return p.Identity == target.Identity; });
}

}  // namespace

struct CFlashSession::Running {
    unsigned Id = 0;
    std::unique_ptr<CFlashJob> Job;

    JobView View() const {
        return {
            Id,           Job->GetTarget(), Job->GetDevice(), Job->GetProgress(), Job->IsSending(),
            Job->IsDone()};
    }
};

CFlashSession::CFlashSession(const FirmwareImage& image, SessionPlan plan, CRecordWriter& records,
                             CSessionObserver& observer, SessionSeams seams, CRecordQueue* queue)
    : m_image(image),
      m_plan(std::move(plan)),
      m_records(records),
      m_pOwnQueue(queue ? nullptr : std::make_unique<CRecordQueue>()),
      m_recordQueue(queue ? *queue : *m_pOwnQueue),
      m_observer(observer),
      m_seams(std::move(seams)) {}

CFlashSession::~CFlashSession() = default;

std::string CFlashSession::Awaited(const std::string& path) {
    return path.empty() ? std::string(TARGET_TITLE) + " device" : path;
}

void CFlashSession::Finish() { m_bFinish.store(true, std::memory_order_relaxed); }

void CFlashSession::StopWrites() {
    m_bStopWrites.store(true, std::memory_order_relaxed);
    Finish();
}

std::vector<JobView> CFlashSession::Jobs() const {
    std::lock_guard lock(m_mutex);
    std::vector<JobView> jobs;
    for (const auto& running : m_running) jobs.push_back(running->View());
    return jobs;
}

SessionSummary CFlashSession::Run() {
    SessionSummary summary = m_plan.Mode == SessionPlan::Kind::Once ? RunOnce() : RunEachPlug();
    summary.Succeeded = Succeeded();
    summary.Failed = Failed();
    summary.WritesStopped = m_bStopped;
    return summary;
}

std::vector<FlashTarget> CFlashSession::PickTargets(
    const std::vector<PresentTarget>& present) const {
    if (!m_plan.Path.empty()) {
        const std::optional<PresentTarget> named =
            TargetForPath(m_plan.Path, present, *m_seams.Job.Platform);
        if (!named) return {};
        return {{named->Path, named->Port, named->Serial}};
    }
    std::vector<FlashTarget> picked;
    for (const PresentTarget& target : present) {
        picked.push_back({target.Path, target.Port, target.Serial});
        if (!m_plan.All) break;
    }
    return picked;
}

std::vector<FlashTarget> CFlashSession::WaitForTargets(CDeviceArrivals& arrivals) {
    const auto deadline = Clock::now() + *m_plan.Wait;
    for (;;) {
        m_observer.OnTick();
        if (Finishing()) return {};
        const auto now = Clock::now();
        if (now >= deadline) return {};
        const auto wait = std::min<Clock::duration>(deadline - now, IDLE_TICK);
        // The arrivals report a change at least every TARGET_RESCAN, so a lost event costs
        // no more than that.
        if (!arrivals.Wait(std::chrono::ceil<std::chrono::milliseconds>(wait))) continue;
        const std::vector<PresentTarget> present = ListTargets(*m_seams.Job.Platform);
        m_observer.OnPresent(present);
        std::vector<FlashTarget> targets = PickTargets(present);
        if (!targets.empty()) return targets;
    }
}

CFlashSession::Running& CFlashSession::Start(const FlashTarget& target,
                                             std::chrono::milliseconds grace) {
    if (!m_bWriting) {
        // Before the first job's thread exists: the threads take what the observer holds.
        m_observer.OnWriting(true);
        m_bWriting = true;
    }
    auto running = std::make_unique<Running>();
    running->Id = m_nNextId++;
    running->Job = std::make_unique<CFlashJob>(m_image, target, grace, m_seams.Job);
    Running& started = *running;
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(std::move(running));
    }
    m_observer.OnJobStarted(started.View());
    return started;
}

void CFlashSession::StopRunning() {
    std::lock_guard lock(m_mutex);
    for (const auto& running : m_running) running->Job->RequestStop();
    m_bStopped = true;
}

std::size_t CFlashSession::Reap() {
    std::size_t ended = 0;
    for (;; ++ended) {
        std::unique_ptr<Running> done;
        {
            std::lock_guard lock(m_mutex);
            const auto at = std::find_if(m_running.begin(), m_running.end(),
                                         [](const auto& r) { return r->Job->IsDone(); });
            if (at == m_running.end()) break;
            done = std::move(*at);
            m_running.erase(at);
        }
        const FlashOutcome& outcome = done->Job->GetOutcome();
        const bool succeeded = outcome.Result == FlashResult::Success;
        (succeeded ? m_nSucceeded : m_nFailed).fetch_add(1, std::memory_order_relaxed);
        m_recordQueue.Add(m_records, m_records.Make(outcome), done->Id);
        m_observer.OnJobFinished(done->View(), outcome);
    }
    ReportRecords();
    return ended;
}

void CFlashSession::ReportRecords() {
    for (const QueuedRecord& queued : m_recordQueue.TakeWritten()) {
        if (queued.JobId == 0)
            m_observer.OnRunRecorded(queued.Written);
        else
            m_observer.OnJobRecorded(queued.JobId, queued.Written);
    }
}

void CFlashSession::FlushRecords() {
    // The program ends with this session: what the log still refuses after one more try goes to
    // the observer unwritten, for the front end to keep. A front end's queue keeps it waiting.
    if (m_pOwnQueue) m_recordQueue.GiveUp();
    for (;;) {
        ReportRecords();
        if (m_recordQueue.Settled()) return;
        m_observer.OnTick();
        m_recordQueue.Wait(BUSY_TICK);
    }
}

SessionSummary CFlashSession::RunOnce() {
    const auto started = std::chrono::system_clock::now();
    SessionSummary summary;
    std::vector<FlashTarget> targets;
    std::chrono::milliseconds grace{0};
    const auto recordRun = [&](SessionEnd end, std::string reason) {
        summary.End = end;
        summary.Reason = reason;
        m_recordQueue.Add(
            m_records,
            m_records.MakeRun(FlashResult::Error, started, std::move(reason), m_plan.Path), 0);
        FlushRecords();
        return summary;
    };
    if (m_plan.Wait) {
        const std::vector<PresentTarget> present = ListTargets(*m_seams.Job.Platform);
        m_observer.OnPresent(present);
        targets = PickTargets(present);
        if (targets.empty()) {
            m_observer.OnWaiting(*m_plan.Wait);
            const std::unique_ptr<CDeviceArrivals> arrivals = m_seams.MakeArrivals();
            targets = WaitForTargets(*arrivals);
        }
        if (targets.empty() && Finishing())
            return recordRun(SessionEnd::WaitEnded,
                             FillText(REASON_WAIT_ENDED, {Awaited(m_plan.Path)}));
        if (targets.empty())
            return recordRun(
                SessionEnd::NoTarget,
                FillText(REASON_NONE_APPEARED, {Awaited(m_plan.Path), SecondsText(*m_plan.Wait)}));
        // Just plugged in: its node may still be on its way, or not yet open to this user.
        grace = m_seams.ArrivalGrace;
    } else if (m_plan.All) {
        const std::vector<PresentTarget> present = ListTargets(*m_seams.Job.Platform);
        m_observer.OnPresent(present);
        targets = PickTargets(present);
        if (targets.empty())
            return recordRun(SessionEnd::NoTarget,
                             ExplainOpenFailure({OpenFailureKind::NoDevice, {}, {}}));
    } else {
        // The search (or the given path) decides; a failure to find or open is the job's.
        targets.push_back({m_plan.Path, {}, {}});
    }

    for (const FlashTarget& target : targets) Start(target, grace);
    for (;;) {
        m_observer.OnTick();
        if (m_bStopWrites.load(std::memory_order_relaxed) && !m_bStopped) StopRunning();
        Reap();
        bool running;
        {
            std::lock_guard lock(m_mutex);
            running = !m_running.empty();
        }
        if (!running) break;
        std::this_thread::sleep_for(BUSY_TICK);
    }
    // Written means recorded too: a program that waits for the writes to end (a stop held off,
    // an exit) waits for their records' first try (a record the log refused waits on, in the
    // queue, without holding anything off).
    FlushRecords();
    m_observer.OnWriting(false);
    m_bWriting = false;
    summary.End = Finishing() ? SessionEnd::Finished : SessionEnd::Flashed;
    return summary;
}

SessionSummary CFlashSession::RunEachPlug() {
    const std::unique_ptr<CDeviceArrivals> arrivals = m_seams.MakeArrivals();
    // The plugs given a job (running or ended), for as long as the listing finds them: a plug
    // is flashed once, whatever its result, until it is unplugged; by an earlier session too.
    std::vector<PresentTarget> flashed = m_plan.Flashed;
    std::vector<PresentTarget> listed;
    bool firstListing = true;
    bool list = true;
    const unsigned limit = m_plan.SuccessLimit;
    const auto limitReached = [&] { return limit != 0 && Succeeded() >= limit; };

    for (;;) {
        m_observer.OnTick();
        if (m_bStopWrites.load(std::memory_order_relaxed) && !m_bStopped && !m_running.empty())
            StopRunning();

        // Ended jobs first: one that ended frees its place under the limit, or its path for a
        // new plug there, so the listing is looked at again in this same round.
        if (Reap() != 0) list = true;

        // "Something may have changed" from the arrivals is a hint to list again, never a new
        // plug by itself: only an identity the listing did not have before is one. So the
        // arrivals' safety-net rescan writes nothing, and a plug that failed while it stayed
        // plugged in is not written again.
        if (!Finishing() && !limitReached() && list) {
            const std::vector<PresentTarget> present = ListTargets(*m_seams.Job.Platform);
            list = false;
            if (firstListing || present != listed) {
                for (const PresentTarget& gone : listed)
                    if (!Contains(present, gone)) m_observer.OnGone(gone);
                m_observer.OnPresent(present);
            }
            firstListing = false;
            listed = present;
            // Unplugged: plugged in again, it is a new plug.
            std::erase_if(flashed, [&](const PresentTarget& p) { return !HasPlug(present, p); });
            for (const PresentTarget& p : present) {
                if (HasPlug(flashed, p)) continue;
                // A new plug where the last one is still being written (its writes failing):
                // it waits for that job's end, which lists again.
                if (std::any_of(m_running.begin(), m_running.end(),
                                [&](const auto& r) { return r->Job->GetTarget().Path == p.Path; }))
                    continue;
                // No more jobs than the successes still wanted: the limit is never overshot,
                // and a job that ends (failed: its place is free) lists again.
                if (limit != 0 && Succeeded() + m_running.size() >= limit) continue;
                flashed.push_back(p);
                Start({p.Path, p.Port, p.Serial}, m_seams.ArrivalGrace);
            }
        }

        // Written means recorded too (see RunOnce).
        if (m_running.empty() && m_bWriting && m_recordQueue.Settled()) {
            m_observer.OnWriting(false);
            m_bWriting = false;
        }
        if (m_running.empty() && (Finishing() || limitReached())) break;
        if (arrivals->Wait(m_running.empty() ? IDLE_TICK : BUSY_TICK)) list = true;
        ReportRecords();
    }
    FlushRecords();
    if (m_bWriting) {
        m_observer.OnWriting(false);
        m_bWriting = false;
    }
    SessionSummary summary;
    summary.End = limitReached() ? SessionEnd::LimitReached : SessionEnd::Finished;
    summary.Flashed = std::move(flashed);
    return summary;
}

}  // namespace bravik::flash
