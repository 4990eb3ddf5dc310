// CWindowPort: what the download run needs of a window, implemented once per front end
// (ui/qt with blocking queued invocations, ui/win32 with window messages).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bravik {

// Opaque, pointer-sized identity of one child control (a QWidget* in Qt, an HWND in Win32).
using ChildHandle = std::uintptr_t;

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

    // Every child control of the dialog, descendants and hidden ones included, in creation
    // order (the dialog template's order). The dialog window itself is not among them.
    virtual std::vector<ChildHandle> GetChildWindows() = 0;
    // Whether the child accepts input by itself (its own enabled flag, not its parent's).
    virtual bool IsChildEnabled(ChildHandle child) = 0;
    // Enables or disables one child; its visibility is never touched.
    virtual void EnableChild(ChildHandle child, bool enable) = 0;
    // The progress bar among the children: it takes no input and stays enabled during a run, so
    // that it is drawn in colour while everything else is grey.
    virtual ChildHandle GetBarChild() = 0;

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
