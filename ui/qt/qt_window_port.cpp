// CQtWindowPort: each operation of the run's worker executed on the dialog's thread, in order,
// completed before the worker goes on.
#include "ui/qt/qt_window_port.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>

#include "ui/qt/app_name.h"

namespace bravik {
namespace {

// Children of `parent` in creation order, depth first, without descending into other windows
// (a message box or the About box parented to the dialog is not one of its controls).
void CollectChildren(const QWidget& parent, std::vector<ChildHandle>& children) {
    for (QObject* object : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow()) continue;
        children.push_back(reinterpret_cast<ChildHandle>(widget));
        CollectChildren(*widget, children);
    }
}

}  // namespace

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
    // Qt orders the two threads through its own (uninstrumented) locks; these release/acquire
    // pairs state the same order in code that ThreadSanitizer sees.
    std::atomic<bool> handed{false}, done{false};
    handed.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        &m_dialog,
        [&] {
            (void)handed.load(std::memory_order_acquire);
            operation();
            done.store(true, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)done.load(std::memory_order_acquire);
}

std::vector<ChildHandle> CQtWindowPort::GetChildWindows() {
    std::vector<ChildHandle> children;
    Invoke([&] { CollectChildren(m_dialog, children); });
    return children;
}

bool CQtWindowPort::IsChildEnabled(ChildHandle child) {
    bool enabled = false;
    // The child's own flag: isEnabled() would also say false for a child of a disabled parent.
    Invoke([&] { enabled = !ToWidget(child)->testAttribute(Qt::WA_ForceDisabled); });
    return enabled;
}

void CQtWindowPort::EnableChild(ChildHandle child, bool enable) {
    Invoke([&] { ToWidget(child)->setEnabled(enable); });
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

void CQtWindowPort::ShowMessage(const std::string& text) {
    Invoke([&] { ShowMessageBox(&m_dialog, QString::fromStdString(text)); });
}

}  // namespace bravik
