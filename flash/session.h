// A flashing session: the wait-flash-record loop shared by `download` (one device, --path,
// --all, --wait), `watch` and the station window. It flashes each target once per plug, several
// at once, records every flash, counts, and reports what happens to an observer; the front ends
// only watch it and ask it to finish or stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flash/device_arrivals.h"
#include "flash/flash_job.h"
#include "flash/record_queue.h"
#include "flash/record_writer.h"
#include "flash/targets.h"

namespace bravik::flash {

struct SessionPlan {
    enum class Kind {
        Once,      // the targets chosen at the start (or after the wait), each flashed once
        EachPlug,  // every target present and every one plugged in, once per plug, until finished
    };
    Kind Mode = Kind::Once;
    // Once: the interface at this path only; else the first target the search finds, or every
    // present target with All.
    std::string Path;
    bool All = false;
    // Once: wait at most this long for the targets to appear (nullopt: flash what is there now).
    std::optional<std::chrono::milliseconds> Wait;
    // EachPlug: after this many successes, accept no new device (0: no limit).
    unsigned SuccessLimit = 0;
    // EachPlug: the plugs an earlier session of the same firmware gave a job
    // (SessionSummary::Flashed), not written again while they stay plugged in: once per plug
    // holds across a Stop and a Start.
    std::vector<PresentTarget> Flashed = {};
};

// The seams of a session; tests pass a fake platform, a quick clock and their own arrivals.
struct SessionSeams {
    JobSeams Job;
    std::function<std::unique_ptr<CDeviceArrivals>()> MakeArrivals = MakeDeviceArrivals;
    std::chrono::milliseconds ArrivalGrace = ARRIVAL_GRACE;
};

// A job of the session as the front ends see it.
struct JobView {
    unsigned Id = 0;  // unique within the session
    FlashTarget Target;
    std::string Device;  // the device written to (the search's find when Target.Path is empty)
    std::int32_t Progress = 0;  // 0..PROGRESS_DONE
    bool Sending = false;
    bool Done = false;
};

enum class SessionEnd {
    Flashed,       // every chosen target was flashed (whatever each result)
    LimitReached,  // EachPlug: SuccessLimit successes
    Finished,      // Finish() or StopWrites() ended it
    NoTarget,      // Once: no target present (or none appeared within the wait)
    WaitEnded,     // Once: Finish() or StopWrites() during the wait; nothing was sent
};

struct SessionSummary {
    SessionEnd End = SessionEnd::Flashed;
    unsigned Succeeded = 0;
    unsigned Failed = 0;
    bool WritesStopped = false;  // StopWrites() stopped transfers in progress
    std::string Reason;          // NoTarget / WaitEnded: the reason line (also in the record)
    // EachPlug: the plugs given a job, in this session or before it (SessionPlan::Flashed), that
    // were still plugged in at its last listing.
    std::vector<PresentTarget> Flashed = {};
};

// Called on the thread that runs the session.
class CSessionObserver {
public:
    virtual ~CSessionObserver() = default;
    // Each round of the loop (a few times a second, and at once after an event): the moment for
    // a front end to look at its signals, redraw, or call Finish/StopWrites.
    virtual void OnTick() {}
    // Once: none present yet, the wait for them begins.
    virtual void OnWaiting(std::chrono::milliseconds /*wait*/) {}
    // The listing changed (station rows, device line).
    virtual void OnPresent(const std::vector<PresentTarget>& /*present*/) {}
    // True just before the first job of a set starts, false once none runs and their records
    // are written: the front ends hold off stops while devices are written (the job threads
    // take the hold with them).
    virtual void OnWriting(bool /*writing*/) {}
    virtual void OnJobStarted(const JobView& /*job*/) {}
    // A job ended (counted already); its record is on its way to the log.
    virtual void OnJobFinished(const JobView& /*job*/, const FlashOutcome& /*outcome*/) {}
    // The record of job `jobId` was written, in the order the jobs ended; a slow or locked log
    // delays only this (RecordBacklog says how many wait). With the session's own queue, a record
    // the log still refuses at the end comes back unwritten (record.Error), and before Run
    // returns every record has been told; with a front end's queue, records still waiting stay
    // in it, and a job of an earlier session may be told here.
    virtual void OnJobRecorded(unsigned /*jobId*/, const WrittenRecord& /*record*/) {}
    // The session recorded a run that flashed nothing (NoTarget, WaitEnded).
    virtual void OnRunRecorded(const WrittenRecord& /*record*/) {}
    // A plug left the listing (its row may go).
    virtual void OnGone(const PresentTarget& /*target*/) {}
};

class CFlashSession {
public:
    // `image` and `records` outlive the session. `queue`: where the records wait for the log, a
    // front end's that outlives the session (a station's, whose Stop and Start keep what the log
    // has not taken yet); null: the session's own, which gives up what still waits at its end.
    CFlashSession(const FirmwareImage& image, SessionPlan plan, CRecordWriter& records,
                  CSessionObserver& observer, SessionSeams seams = {},
                  CRecordQueue* queue = nullptr);
    ~CFlashSession();  // only once Run has returned
    CFlashSession(const CFlashSession&) = delete;
    CFlashSession& operator=(const CFlashSession&) = delete;

    // Runs the loop on the calling thread until the session ends.
    SessionSummary Run();

    // --- Any thread. ---
    // No new device is taken; writes in progress finish; a wait ends.
    void Finish();
    // As Finish, and the transfers in progress stop before their next report.
    void StopWrites();
    // The jobs running now, with their progress.
    std::vector<JobView> Jobs() const;
    unsigned Succeeded() const { return m_nSucceeded.load(std::memory_order_relaxed); }
    unsigned Failed() const { return m_nFailed.load(std::memory_order_relaxed); }
    // The records that wait for a log that refused them.
    LogBacklog RecordBacklog() const { return m_recordQueue.Backlog(); }

    // The text a wait names what it waits for: "0E8F:310D device", or the path.
    static std::string Awaited(const std::string& path);

private:
    struct Running;

    SessionSummary RunOnce();
    SessionSummary RunEachPlug();
    // The targets a Once run flashes as present now: the one at Path, all, or the first.
    std::vector<FlashTarget> PickTargets(const std::vector<PresentTarget>& present) const;
    // Waits for PickTargets to find some; empty when the wait ran out or was ended.
    std::vector<FlashTarget> WaitForTargets(CDeviceArrivals& arrivals);
    Running& Start(const FlashTarget& target, std::chrono::milliseconds grace);
    // Ended jobs: counted, reported, queued for the log and removed. Returns how many ended.
    std::size_t Reap();
    // Tells the observer of the records the log has taken since the last call.
    void ReportRecords();
    // The session's end: waits for every queued record to be written, or given up (the
    // session's own queue) or kept waiting (a front end's), and reported; the observer ticks.
    void FlushRecords();
    void StopRunning();
    bool Finishing() const { return m_bFinish.load(std::memory_order_relaxed); }

    const FirmwareImage& m_image;
    const SessionPlan m_plan;
    CRecordWriter& m_records;
    std::unique_ptr<CRecordQueue> m_pOwnQueue;  // null: the front end's
    CRecordQueue& m_recordQueue;                // m_records on a thread of its own
    CSessionObserver& m_observer;
    const SessionSeams m_seams;
    std::atomic<bool> m_bFinish{false};
    std::atomic<bool> m_bStopWrites{false};
    std::atomic<unsigned> m_nSucceeded{0};
    std::atomic<unsigned> m_nFailed{0};
    bool m_bStopped = false;  // the running transfers were asked to stop (session thread)
    bool m_bWriting = false;  // OnWriting(true) was said last (session thread)
    unsigned m_nNextId = 1;
    mutable std::mutex m_mutex;  // m_running's list (changed on the session thread only)
    std::vector<std::unique_ptr<Running>> m_running;
};

}  // namespace bravik::flash
