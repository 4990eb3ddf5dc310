// The devices being written in this process, counted across every front end and thread, so that
// whatever would end or stop the process (a signal, a display that goes away, a log-off) lets the
// transfers under way finish and be recorded first.
#pragma once

#include <functional>
#include <memory>

namespace bravik::flash {

// Held by whatever writes devices, from just before its first transfer starts until the record
// of its last one is written (a station's session: from OnWriting(true) to OnWriting(false); the
// main window's run: the transfer and its record). Any thread; never refused, since the write it
// covers has already been decided (see TryHoldWrites for one that has not).
class CWriteHold;
// A hold for a write about to begin, or null when the process is ending (EndWrites was called):
// then nothing is to be written. Any thread.
std::unique_ptr<CWriteHold> TryHoldWrites();

class CWriteHold {
public:
    CWriteHold();
    ~CWriteHold();
    CWriteHold(const CWriteHold&) = delete;
    CWriteHold& operator=(const CWriteHold&) = delete;

private:
    struct Counted {};  // TryHoldWrites counted it already, with its check
    explicit CWriteHold(Counted) {}
    friend std::unique_ptr<CWriteHold> TryHoldWrites();
};

// The holds alive now. Any thread.
unsigned WritesInProgress();

// The process is to end once the writes in progress are over: from now on TryHoldWrites says no,
// and every registered writer is asked to take no new device. Once per process (later calls do
// nothing); from the thread the writers' registrations were made on (a window's thread).
void EndWrites();
// True once EndWrites was called. Any thread.
bool WritesEnding();
// The operator's stop after an end (a Ctrl-C after a first signal): EndWrites, then every
// registered writer stops its transfers in progress before their next report (their devices are
// left with incomplete firmware; their records say so). Same thread as EndWrites.
void StopWrites();

// Blocks until no hold is alive. Any thread that holds none.
void WaitForNoWrites();

// Runs `action` if no hold is alive, with none taken until it returns (a stop that takes effect
// now: a writer that wants to start waits until the process is continued). False, `action` not
// run, while a hold is alive. Any thread that holds none.
bool RunWithoutWrites(const std::function<void()>& action);

// A writer of its own (a window): while the object lives, EndWrites calls `finish`, which makes
// it take no new device (its transfers in progress go on), and StopWrites calls `stop`, which
// stops those transfers. Either may be empty. Made and destroyed on a window's thread.
class CWriterRegistration {
public:
    CWriterRegistration(std::function<void()> finish, std::function<void()> stop);
    ~CWriterRegistration();
    CWriterRegistration(const CWriterRegistration&) = delete;
    CWriterRegistration& operator=(const CWriterRegistration&) = delete;

    void Finish() const {
        if (m_finish) m_finish();
    }
    void Stop() const {
        if (m_stop) m_stop();
    }

private:
    std::function<void()> m_finish;
    std::function<void()> m_stop;
};

}  // namespace bravik::flash
