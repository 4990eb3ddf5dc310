// The flash records of a front end written on a thread of their own, in the order they were added,
// so that a slow or locked log never holds up a session: its rows, its counters, a new plug. A
// record the log cannot take now is kept, with every record behind it, and tried again after a
// pause that grows, until the log takes it or the front end ends (GiveUp): none is dropped while
// the program runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "flash/record_writer.h"

namespace bravik::flash {

// A record once the log took it (or it was given up), with the job it belongs to.
struct QueuedRecord {
    unsigned JobId = 0;  // 0: the record of a run that flashed nothing
    WrittenRecord Written;
};

// The records the log could not take yet.
struct LogBacklog {
    std::size_t Count = 0;  // kept in order for the log; 0 while it takes them
    std::error_code Error;  // why its last try failed (with Count > 0)
    bool operator==(const LogBacklog&) const = default;
};

// The first and the longest pause before a record the log refused is tried again. Each try of a
// locked log waits FLASH_LOG_LOCK_WAIT for the lock already; the pause keeps a log that fails at
// once (a full disk, a folder in its place) from being tried without rest.
inline constexpr std::chrono::milliseconds RECORD_RETRY_FIRST{250};
inline constexpr std::chrono::milliseconds RECORD_RETRY_MAX{5000};

class CRecordQueue {
public:
    CRecordQueue() = default;
    // GiveUp, then ends the thread once every record has had its last try. What was not taken by
    // then is dropped: the owner takes it first (TakeWritten) to show what the log did not take.
    ~CRecordQueue();
    CRecordQueue(const CRecordQueue&) = delete;
    CRecordQueue& operator=(const CRecordQueue&) = delete;

    // Queues `record` for `writer`'s log, filled in by the writer now (the writer need not outlive
    // the queue); returns at once. Any thread. `jobId` comes back with it.
    void Add(const CRecordWriter& writer, FlashRecord record, unsigned jobId);

    // --- Any thread. ---
    // The records written, or given up, since the last call, in the order they were added. A
    // record comes back with an error only when the log has no location at all
    // (FlashLogError::NoLocation: nothing to wait for) or after GiveUp.
    std::vector<QueuedRecord> TakeWritten();
    // Nothing waits to be written, nor to be taken.
    bool Empty() const;
    // Nothing to take, and every record waiting has been tried: the log took it, or refused it
    // and it is kept (before GiveUp). What a front end waits for before it calls its writes over.
    bool Settled() const;
    // The records the log refused and that wait for it, with why.
    LogBacklog Backlog() const;
    // Those records themselves, the newest first, `most` of them at most.
    std::vector<FlashRecord> WaitingRecords(std::size_t most) const;
    // Returns once a record is there to take or the queue has settled, or after `timeout`.
    void Wait(std::chrono::milliseconds timeout);
    // The front end ends: the record the log refused gets one more try now (or its try under way
    // is its last), and when the log still refuses it, it comes back with that error, and so does
    // every record behind it for the same log, without a try of its own (each would wait as long).
    // Records added afterwards get one try each.
    void GiveUp();

private:
    struct Pending {
        std::filesystem::path Log;
        QueuedRecord Queued;
    };
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;   // a record added, GiveUp or the end
    std::condition_variable m_changed;  // a record done, or a try refused
    std::deque<Pending> m_pending;      // the front one is the one being written
    std::vector<QueuedRecord> m_done;
    bool m_bRefused = false;  // the front record was refused and waits for its next try
    std::error_code m_lastError;
    bool m_bGiveUp = false;
    bool m_bStop = false;
    std::thread m_thread;  // started by the first Add
};

}  // namespace bravik::flash
