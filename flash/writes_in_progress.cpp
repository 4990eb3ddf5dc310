// The process-wide count of writes in progress: one mutex and one condition, never destroyed.
#include "flash/writes_in_progress.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace bravik::flash {
namespace {

struct SWrites {
    std::mutex mutex;
    std::condition_variable none;
    unsigned holds = 0;
    bool ending = false;
    // The registrations, under their own lock: a writer's finish may take a hold's lock.
    std::mutex writersMutex;
    std::vector<const CWriterRegistration*> writers;
};

// Never destroyed: a window program waits for the writes from an exit handler, which runs after
// the destructors of statics made before it was registered.
SWrites& Writes() {
    static SWrites* const writes = new SWrites;
    return *writes;
}

}  // namespace

CWriteHold::CWriteHold() {
    std::lock_guard lock(Writes().mutex);
    ++Writes().holds;
}

CWriteHold::~CWriteHold() {
    SWrites& writes = Writes();
    std::lock_guard lock(writes.mutex);
    if (--writes.holds == 0) writes.none.notify_all();
}

std::unique_ptr<CWriteHold> TryHoldWrites() {
    std::lock_guard lock(Writes().mutex);
    if (Writes().ending) return nullptr;
    // Counted under the same lock as the check, so that an end asked meanwhile waits for it.
    ++Writes().holds;
    return std::unique_ptr<CWriteHold>(new CWriteHold(CWriteHold::Counted{}));
}

unsigned WritesInProgress() {
    std::lock_guard lock(Writes().mutex);
    return Writes().holds;
}

void EndWrites() {
    SWrites& writes = Writes();
    {
        std::lock_guard lock(writes.mutex);
        if (writes.ending) return;
        writes.ending = true;
    }
    std::lock_guard lock(writes.writersMutex);
    for (const CWriterRegistration* writer : writes.writers) writer->Finish();
}

void StopWrites() {
    EndWrites();
    SWrites& writes = Writes();
    std::lock_guard lock(writes.writersMutex);
    for (const CWriterRegistration* writer : writes.writers) writer->Stop();
}

bool WritesEnding() {
    std::lock_guard lock(Writes().mutex);
    return Writes().ending;
}

void WaitForNoWrites() {
    SWrites& writes = Writes();
    std::unique_lock lock(writes.mutex);
    writes.none.wait(lock, [&] { return writes.holds == 0; });
}

bool RunWithoutWrites(const std::function<void()>& action) {
    std::lock_guard lock(Writes().mutex);
    if (Writes().holds != 0) return false;
    action();
    return true;
}

CWriterRegistration::CWriterRegistration(std::function<void()> finish, std::function<void()> stop)
    : m_finish(std::move(finish)), m_stop(std::move(stop)) {
    std::lock_guard lock(Writes().writersMutex);
    Writes().writers.push_back(this);
}

CWriterRegistration::~CWriterRegistration() {
    std::lock_guard lock(Writes().writersMutex);
    std::erase(Writes().writers, this);
}

}  // namespace bravik::flash
