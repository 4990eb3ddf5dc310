// The session's records, written one after another on the queue's thread.
#include "flash/record_queue.h"

#include <utility>

namespace bravik::flash {

CRecordQueue::CRecordQueue(CRecordWriter& writer) : m_writer(writer) {}

CRecordQueue::~CRecordQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_queued.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CRecordQueue::Add(FlashRecord record, unsigned jobId) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back({jobId, {std::move(record), {}}});
    }
    // Started by the first record, on the thread that adds it: a new thread takes that thread's
    // signal mask, so a stop held off while devices are written (bravik-cli blocks Ctrl-Z on
    // the session's thread) is held off here too.
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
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

void CRecordQueue::WaitWritten(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_written.wait_for(lock, timeout, [&] { return !m_done.empty(); });
}

void CRecordQueue::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Stopping still writes what is queued: a record is never dropped.
        m_queued.wait(lock, [&] { return m_bStop || !m_pending.empty(); });
        if (m_pending.empty()) return;
        FlashRecord record = m_pending.front().Written.Record;
        lock.unlock();
        WrittenRecord written = m_writer.Write(std::move(record));
        lock.lock();
        QueuedRecord done = std::move(m_pending.front());
        m_pending.pop_front();
        done.Written = std::move(written);
        m_done.push_back(std::move(done));
        m_written.notify_all();
    }
}

}  // namespace bravik::flash
