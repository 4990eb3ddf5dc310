// CQtWindowPort: the download run's window operations carried out on the dialog's thread by
// blocking queued invocations.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/window_port.h"

class QProgressBar;
class QTimer;
class QWidget;

namespace bravik {

class CQtWindowPort final : public CWindowPort {
public:
    using TickHandler = std::function<void(unsigned id)>;

    // `dialog` owns the children; `onTick` receives each timer tick on the dialog's thread. The
    // port lives on (and is destroyed by) the dialog's thread. SetBar names the progress bar
    // before any run.
    CQtWindowPort(QWidget& dialog, TickHandler onTick);
    void SetBar(QProgressBar& bar) { m_pBar = &bar; }
    ~CQtWindowPort() override;

    void SetBusy(bool busy) override;
    void SetBarRange(int minimum, int maximum) override;
    void SetBarPos(int position) override;
    void StartTimer(unsigned id, std::chrono::milliseconds period) override;
    void StopTimer(unsigned id) override;
    void ShowMessage(const std::string& text, EMessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;

private:
    // Runs `operation` on the dialog's thread and returns when it is done: directly when called
    // there, otherwise as a blocking queued invocation (the dialog's thread never waits for us).
    void Invoke(const std::function<void()>& operation);

    // Receives the queued invocations on the dialog's thread.
    class CInvoker final : public QObject {
    public:
        bool event(QEvent* event) override;
        // Worker, just before posting. Qt hands the event over through its own locks, which
        // ThreadSanitizer cannot see; this release (acquired first thing in `event`) states the
        // same order where it can.
        void Posting() { m_posted.fetch_add(1, std::memory_order_release); }

    private:
        std::atomic<unsigned> m_posted{0};
    };

    QWidget& m_dialog;
    CInvoker m_invoker;
    QProgressBar* m_pBar = nullptr;
    // While busy: each control greyed and its own enabled flag from before (dialog's thread).
    std::vector<std::pair<QPointer<QWidget>, bool>> m_savedStates;
    TickHandler m_onTick;
    std::map<unsigned, QTimer*> m_timers;  // owned by the dialog (Qt parent)
};

}  // namespace bravik
