// The records of a session written on a thread of their own, in the order they were added, so
// that a slow or locked log never holds up the session: its rows, its counters, a new plug.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "flash/record_writer.h"

namespace bravik::flash {

// A record once the log took it (or refused it), with the job it belongs to.
struct QueuedRecord {
    unsigned JobId = 0;  // 0: the record of a run that flashed nothing
    WrittenRecord Written;
};

class CRecordQueue {
public:
    // `writer` outlives the queue.
    explicit CRecordQueue(CRecordWriter& writer);
    // Writes every record still waiting, then ends the thread.
    ~CRecordQueue();
    CRecordQueue(const CRecordQueue&) = delete;
    CRecordQueue& operator=(const CRecordQueue&) = delete;

    // Queues `record` for the log; returns at once. From one thread (the session's).
    void Add(FlashRecord record, unsigned jobId);

    // --- Any thread. ---
    // The records written (or refused) since the last call, in the order they were added.
    std::vector<QueuedRecord> TakeWritten();
    // Nothing waits to be written, nor to be taken.
    bool Empty() const;
    // Returns once a record is there to take, or after `timeout`.
    void WaitWritten(std::chrono::milliseconds timeout);

private:
    void Run();

    CRecordWriter& m_writer;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_written;
    std::deque<QueuedRecord> m_pending;  // the front one is the one being written
    std::vector<QueuedRecord> m_done;
    bool m_bStop = false;
    std::thread m_thread;  // started by the first Add
};

}  // namespace bravik::flash
