// CQtWindowPort: each operation of the run's worker executed on the dialog's thread, in order,
// completed before the worker goes on.
#include "ui/qt/qt_window_port.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "flash/writes_in_progress.h"
#include "ui/qt/app_name.h"
#include "ui/qt/process_guard.h"
#include "ui/qt/shown_text.h"

namespace bravik {
namespace {

// Children of `parent` in creation order, depth first, without descending into other windows
// (a message box or the About box parented to the dialog is not one of its controls).
void CollectChildren(QWidget& parent, std::vector<QWidget*>& children) {
    for (QObject* object : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow()) continue;
        children.push_back(widget);
        CollectChildren(*widget, children);
    }
}

// How often a worker waiting for the window's thread looks whether it has left.
constexpr std::chrono::milliseconds WINDOW_GONE_CHECK{50};

// One invocation handed from the worker to the dialog's thread. The worker waits on `done`.
struct SInvocation {
    const std::function<void()>* operation = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

class CInvocationEvent final : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit CInvocationEvent(std::shared_ptr<SInvocation> invocation)
        : QEvent(Kind()), m_invocation(std::move(invocation)) {}
    std::shared_ptr<SInvocation> m_invocation;
};

}  // namespace

bool CQtWindowPort::CInvoker::event(QEvent* event) {
    // Orders everything the worker did before posting (the event included) before this handling.
    (void)m_posted.load(std::memory_order_acquire);
    if (event->type() != CInvocationEvent::Kind()) return QObject::event(event);
    const std::shared_ptr<SInvocation> invocation =
        static_cast<CInvocationEvent*>(event)->m_invocation;
    (*invocation->operation)();
    // The worker holds this lock only to check `done` and go to sleep.
    std::lock_guard lock(invocation->mutex);
    invocation->done = true;
    invocation->finished.notify_one();
    return true;
}

CQtWindowPort::CQtWindowPort(QWidget& dialog, TickHandler onTick)
    : m_dialog(dialog), m_onTick(std::move(onTick)) {}

CQtWindowPort::~CQtWindowPort() {
    for (auto& [id, timer] : m_timers) delete timer;
}

void CQtWindowPort::Invoke(const std::function<void()>& operation) {
    if (QThread::currentThread() == m_dialog.thread()) {
        operation();
        return;
    }
    // The program is leaving: nothing would carry it out, and the run must reach its record.
    if (WindowThreadGone()) return;
    // A queued event, and the worker waits for the dialog's thread to carry it out. Not
    // Qt::BlockingQueuedConnection: its hand-over goes through Qt's own locks, which
    // ThreadSanitizer cannot see, so the worker's stack and the call's data would look raced.
    auto invocation = std::make_shared<SInvocation>();
    invocation->operation = &operation;
    auto* event = new CInvocationEvent(invocation);
    m_invoker.Posting();
    QCoreApplication::postEvent(&m_invoker, event);
    // Given up when the window's thread leaves meanwhile (it never runs the event then).
    std::unique_lock lock(invocation->mutex);
    while (
        !invocation->finished.wait_for(lock, WINDOW_GONE_CHECK, [&] { return invocation->done; }))
        if (WindowThreadGone()) return;
}

void CQtWindowPort::SetBusy(bool busy) {
    Invoke([&] {
        if (busy) {
            m_savedStates.clear();
            std::vector<QWidget*> children;
            CollectChildren(m_dialog, children);
            for (QWidget* child : children) {
                // The child's own flag: isEnabled() would also say false for a child of a
                // disabled parent.
                m_savedStates.emplace_back(child, !child->testAttribute(Qt::WA_ForceDisabled));
                if (child != m_pBar) child->setEnabled(false);
            }
            return;
        }
        for (const auto& [child, enabled] : m_savedStates)
            if (child) child->setEnabled(enabled);
        m_savedStates.clear();
    });
}

void CQtWindowPort::SetBarRange(int minimum, int maximum) {
    Invoke([&] { m_pBar->setRange(minimum, maximum); });
}

void CQtWindowPort::SetBarPos(int position) {
    Invoke([&] { m_pBar->setValue(position); });
}

void CQtWindowPort::StartTimer(unsigned id, std::chrono::milliseconds period) {
    Invoke([&] {
        QTimer*& timer = m_timers[id];
        if (!timer) {
            timer = new QTimer(&m_dialog);
            QObject::connect(timer, &QTimer::timeout, &m_dialog, [this, id] { m_onTick(id); });
        }
        timer->start(period);
    });
}

void CQtWindowPort::StopTimer(unsigned id) {
    Invoke([&] {
        const auto found = m_timers.find(id);
        if (found != m_timers.end()) found->second->stop();
    });
}

void CQtWindowPort::ShowMessage(const std::string& text, EMessageIcon icon) {
    // The program ends once the writes are over: no box waits for an operator meanwhile.
    if (flash::WritesEnding()) return;
    // The second line of a success names the device's path: bytes in the file system's encoding.
    // The run gives the text in English (as it records it); the box shows it translated.
    Invoke([&] {
        ShowMessageBox(
            &m_dialog, ShownLocalText(text),
            icon == EMessageIcon::Information ? QMessageBox::Information : QMessageBox::Critical);
    });
}

bool CQtWindowPort::AskYesNo(const std::string& text) {
    bool yes = false;
    if (flash::WritesEnding()) return yes;  // ending: nothing new is sent
    // The question names the file: its path is bytes in the file system's encoding.
    Invoke([&] { yes = AskYesNoBox(&m_dialog, ShownLocalText(text)); });
    return yes;
}

}  // namespace bravik
