// Support for the window tests: one QApplication on the offscreen platform, a scripted file
// chooser, waiting with the event loop running, and a watcher that answers modal boxes.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/qt/file_chooser.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace bravik::test {

// The application object of this test process, made on first use (tests run on the main thread).
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "bravik-ui-test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
    return *app;
}

// Runs the event loop until `done` holds or `timeout` has passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Answers with the paths it was given, in order (nothing = cancelled), and keeps each request.
class CScriptedChooser final : public CFileChooser {
public:
    std::optional<QString> ChooseFile(QWidget*, const SFileChooserRequest& request) override {
        m_requests.push_back(request);
        if (m_answers.empty()) return std::nullopt;
        auto answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> m_answers;
    std::vector<SFileChooserRequest> m_requests;
};

// One modal window the watcher met: what it showed and, from `snapshot`, the state around it.
struct SSeenBox {
    QString className, title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;  // the button Enter presses, when the box names one
    QString snapshot;
};

// While it lives, answers every modal dialog and popup menu that comes up: records it, then
// presses its `m_answer` button when it has one (a question's "Yes" or "No"), else its OK button,
// else closes it (or chooses `m_menuChoice` in a menu). `snapshot` describes the main window at
// the moment the box is up.
class CBoxWatcher {
public:
    explicit CBoxWatcher(std::function<QString()> snapshot = {}) : m_snapshot(std::move(snapshot)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    std::vector<SSeenBox> m_seen;
    QString m_menuChoice;
    QString m_answer;

private:
    void Poll() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            SSeenBox seen{QStringLiteral("QMenu"), {}, {}, QMessageBox::NoIcon, {}, {}, {}};
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                seen.buttons << action->text();
                if (action->text() == m_menuChoice) chosen = action;
            }
            m_seen.push_back(seen);
            // Chosen as an operator would with the keyboard; the menu closes either way.
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
            return;
        }
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible() || m_answered.contains(modal)) return;
        m_answered.push_back(modal);
        SSeenBox seen{QString::fromLatin1(modal->metaObject()->className()),
                      modal->windowTitle(),
                      {},
                      QMessageBox::NoIcon,
                      {},
                      {},
                      {}};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
            seen.icon = box->icon();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
        }
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) seen.buttons << button->text().remove(QLatin1Char('&'));
        }
        if (m_snapshot) seen.snapshot = m_snapshot();
        m_seen.push_back(seen);
        // Dismissed the way an operator would: the chosen answer, or the box's OK.
        for (const QString& wanted : {m_answer, QStringLiteral("OK")}) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (!wanted.isEmpty() && button->text().remove(QLatin1Char('&')) == wanted) {
                    QTimer::singleShot(0, button, &QAbstractButton::click);
                    return;
                }
            }
        }
        QTimer::singleShot(0, modal, &QDialog::reject);
    }

    std::function<QString()> m_snapshot;
    QTimer m_timer;
    QList<QPointer<QDialog>> m_answered;
};

}  // namespace bravik::test
