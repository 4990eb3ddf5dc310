// CWindowPort: what the download run needs of a window, implemented once per front end
// (ui/qt with blocking queued invocations, ui/win32 with window messages).
#pragma once

#include <chrono>
#include <string>

namespace bravik {

// The icon of a result box: Information for a success, Error for a failure or a refusal.
enum class EMessageIcon { Information, Error };

// Threads: the download run calls the port from its worker thread (and `SetBarPos` also from
// the window's own thread, through `CDownloadRun::OnTimer`). The front end carries out every
// call on the window's own thread, in the order the calls are made, and the call returns only
// once its effect has taken place (a call made on the window's thread is carried out directly).
// The window's thread never waits for the worker: it only executes what the worker hands it.
// No call throws.
class CWindowPort {
public:
    virtual ~CWindowPort() = default;

    // True: while a device is written, no control of the window takes input, and each keeps
    // what it was (enabled or not, shown or hidden) to be given back; the progress bar stays
    // enabled, so that it is drawn in colour while everything else is grey. False: every control
    // is given back the enabled state it had before. Calls alternate, starting with true.
    virtual void SetBusy(bool busy) = 0;

    // The progress bar (control 1002): its range and its position within it.
    virtual void SetBarRange(int minimum, int maximum) = 0;
    virtual void SetBarPos(int position) = 0;

    // Starts (or restarts) a periodic timer on the dialog; each tick arrives on the window's
    // thread and the front end hands it to `CDownloadRun::OnTimer(id)`. A failure to start is
    // not reported: the run goes on without ticks.
    virtual void StartTimer(unsigned id, std::chrono::milliseconds period) = 0;
    // Stops the timer; no tick of it is delivered after the call returns. No-op when not running.
    virtual void StopTimer(unsigned id) = 0;

    // A message box owned by the dialog and modal to it: the application's name as its title,
    // `text`, `icon`, one OK button. Returns once the operator has dismissed it.
    virtual void ShowMessage(const std::string& text, EMessageIcon icon) = 0;
    // A question box, owned and modal as ShowMessage's: the application's name as its title,
    // `text`, a warning icon, Yes and No buttons with No the default. True only when the operator
    // answers Yes; closing the box any other way is No.
    virtual bool AskYesNo(const std::string& text) = 0;
};

}  // namespace bravik
