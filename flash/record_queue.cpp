// The records, written one after another on the queue's thread; one the log refuses is kept and
// tried again, and everything behind it waits, so that the log keeps their order.
#include "flash/record_queue.h"

#include <algorithm>
#include <utility>

namespace bravik::flash {

CRecordQueue::~CRecordQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_bGiveUp = true;
        m_bStop = true;
    }
    m_queued.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CRecordQueue::Add(const CRecordWriter& writer, FlashRecord record, unsigned jobId) {
    Pending pending{writer.GetLog(), {jobId, {writer.Fill(std::move(record)), {}}}};
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(pending));
        // Started by the first record, on the thread that adds it: a new thread takes that
        // thread's signal mask, so a stop held off while devices are written (bravik-cli blocks
        // Ctrl-Z on the session's thread) is held off here too.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_queued.notify_all();
}

std::vector<QueuedRecord> CRecordQueue::TakeWritten() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_done, {});
}

bool CRecordQueue::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_pending.empty() && m_done.empty();
}

bool CRecordQueue::Settled() const {
    std::lock_guard lock(m_mutex);
    return m_done.empty() && (m_pending.empty() || (m_bRefused && !m_bGiveUp));
}

LogBacklog CRecordQueue::Backlog() const {
    std::lock_guard lock(m_mutex);
    if (!m_bRefused) return {};
    return {m_pending.size(), m_lastError};
}

std::vector<FlashRecord> CRecordQueue::WaitingRecords(std::size_t most) const {
    std::lock_guard lock(m_mutex);
    std::vector<FlashRecord> waiting;
    if (!m_bRefused) return waiting;
    for (auto at = m_pending.rbegin(); at != m_pending.rend() && waiting.size() < most; ++at)
        waiting.push_back(at->Queued.Written.Record);
    return waiting;
}

void CRecordQueue::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] {
        return !m_done.empty() || m_pending.empty() || (m_bRefused && !m_bGiveUp);
    });
}

void CRecordQueue::GiveUp() {
    {
        std::lock_guard lock(m_mutex);
        m_bGiveUp = true;
    }
    m_queued.notify_all();
}

void CRecordQueue::Run() {
    std::unique_lock lock(m_mutex);
    auto pause = RECORD_RETRY_FIRST;
    for (;;) {
        // Ending still gives every record its try: none is dropped unseen.
        m_queued.wait(lock, [&] { return m_bStop || !m_pending.empty(); });
        if (m_pending.empty()) return;
        const std::filesystem::path log = m_pending.front().Log;
        const FlashRecord record = m_pending.front().Queued.Written.Record;
        lock.unlock();
        const std::error_code error = CRecordWriter::Append(log, record);
        lock.lock();
        // A log with no location has nothing to wait for; after GiveUp, this try was the last.
        if (!error || error == FlashLogError::NoLocation || m_bGiveUp) {
            const auto done = [&] {
                QueuedRecord queued = std::move(m_pending.front().Queued);
                m_pending.pop_front();
                queued.Written.Error = error;
                m_done.push_back(std::move(queued));
            };
            done();
            // The records behind it for the same log would wait as long, one after another.
            while (error && error != FlashLogError::NoLocation && !m_pending.empty() &&
                   m_pending.front().Log == log)
                done();
            m_bRefused = false;
            pause = RECORD_RETRY_FIRST;
            m_changed.notify_all();
            continue;
        }
        // Kept, and everything behind it waits: tried again after the pause, or at once when
        // the front end ends.
        m_bRefused = true;
        m_lastError = error;
        m_changed.notify_all();
        m_queued.wait_for(lock, pause, [&] { return m_bGiveUp; });
        pause = std::min(pause * 2, RECORD_RETRY_MAX);
    }
}

}  // namespace bravik::flash
