// For a window program: a stop (Ctrl-Z) waits until no device is written in the process, then
// takes effect as it would have.
#pragma once

namespace bravik::flash {

// While the object lives, SIGTSTP (unless ignored at start) is caught and only noted; Poll, from
// the window's timer, lets a noted stop take effect once WritesInProgress() is 0, with no write
// able to begin until the process is continued. SIGTTIN and SIGTTOU (not ignored at start) are
// ignored: a window reads no terminal, and a line printed from a background job must never stop
// a transfer. The destructor restores what was there. One object at a time, on the window's
// thread. Windows: nothing stops a process from outside; every call does nothing.
class CDeferredStop {
public:
    CDeferredStop();
    ~CDeferredStop();
    CDeferredStop(const CDeferredStop&) = delete;
    CDeferredStop& operator=(const CDeferredStop&) = delete;

    // True while a noted stop waits for the writes to end.
    bool Waiting() const;
    // Lets a noted stop take effect if no device is written: the process stops here and this
    // returns once it is continued (SIGCONT). Window thread.
    void Poll();
};

}  // namespace bravik::flash
