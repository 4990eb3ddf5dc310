// The window's download run end to end: the Qt dialog, the real Linux hidraw backend and the real
// pauses, into the device simulator. The four ways a run ends, and what the window shows around
// each message box.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <set>

#include "device/linux/hidraw_platform.h"
#include "support/isolated_flash_log.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"
#include "ui/qt/app_name.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/qt_test_support.h"
#include "ui/run_support.h"
#include "ui/texts.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using test::CBoxWatcher;
using test::CScriptedChooser;

// The window logs its runs to the default flash log: a scratch one here.
BRAVIK_ISOLATE_FLASH_LOG();

// Counts enabled-state changes of the dialog's children.
class CEnableCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) ++m_changes;
        return false;
    }
    int m_changes = 0;
};

class UpdaterDlgRunTest : public ::testing::Test {
protected:
    void Start(const sim::TreeOptions& options) {
        test::App();
        m_machine = std::make_unique<test::CSimulatedMachine>(options);
        m_tree = &m_machine->Tree();
        m_platform = std::make_unique<CHidrawPlatform>(HidrawRoots{m_tree->Sysfs(), m_tree->Dev()});
        auto chooser = std::make_unique<CScriptedChooser>();
        m_chooser = chooser.get();
        m_dlg = std::make_unique<CZR417UpdaterDlg>(nullptr, std::move(chooser), *m_platform,
                                                   DefaultPause());
        m_dlg->show();
        for (QWidget* child : m_dlg->findChildren<QWidget*>())
            child->installEventFilter(&m_counter);
        m_bar = qobject_cast<QProgressBar*>(m_dlg->GetDlgItem(IDC_PROGRESS));
        QObject::connect(m_bar, &QProgressBar::valueChanged,
                         [this](int value) { m_barValues.insert(value); });
    }
    ~UpdaterDlgRunTest() override {
        if (m_dlg) test::WaitUntil([&] { return !m_dlg->IsRunActive(); });
    }

    void Load() {
        m_chooser->m_answers.push_back(
            QString::fromStdString(m_dir.Write("firmware.hex", test::SAMPLE_HEX)));
        m_dlg->OnOpenFile();
    }
    // The children in creation order: enabled (E/-), shown (v/h); then the bar as value/maximum.
    QString Snapshot() const {
        QString text;
        for (QWidget* child : m_dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) continue;
            text += child->testAttribute(Qt::WA_ForceDisabled) ? '-' : 'E';
            text += child->isVisible() ? 'v' : 'h';
            text += ' ';
        }
        return text + QStringLiteral("%1/%2").arg(m_bar->value()).arg(m_bar->maximum());
    }
    // Presses Download and waits until the run has ended; the one box it showed. `midway` runs
    // once the bar has passed a tenth.
    test::SSeenBox Download(const std::function<void()>& midway = {}) {
        CBoxWatcher watcher([this] { return Snapshot(); });
        m_counter.m_changes = 0;
        qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDOK))->click();
        EXPECT_TRUE(m_dlg->IsRunActive());
        bool midwayDone = !midway;
        EXPECT_TRUE(test::WaitUntil([&] {
            if (!midwayDone && m_bar->value() > 1000 && m_bar->maximum() == 10000) {
                midway();
                midwayDone = true;
            }
            return !m_dlg->IsRunActive();
        }));
        EXPECT_TRUE(midwayDone);
        EXPECT_EQ(watcher.m_seen.size(), 1u);
        EXPECT_TRUE(m_dlg->isVisible()) << "a run never ends the dialog";
        return watcher.m_seen.empty() ? test::SSeenBox{} : watcher.m_seen.front();
    }

    // Every report arrived, well formed, and the device holds the image. The pacing is checked
    // by the transfer tests; here a busy machine may delay the simulator's reader beyond its
    // margin, which says nothing about the window.
    void ExpectWholeImage(const sim::TransferReport& transfer) const {
        EXPECT_TRUE(transfer.Complete) << sim::FormatSummary(transfer);
        EXPECT_EQ(transfer.ViolationCount, transfer.PauseViolationCount)
            << sim::FormatSummary(transfer);
        EXPECT_EQ(transfer.Image, m_dlg->GetRun().GetImage());
    }

    test::TempDir m_dir;
    std::unique_ptr<test::CSimulatedMachine> m_machine;
    sim::CDeviceTree* m_tree = nullptr;
    std::unique_ptr<CHidrawPlatform> m_platform;
    CScriptedChooser* m_chooser = nullptr;
    std::unique_ptr<CZR417UpdaterDlg> m_dlg;
    QProgressBar* m_bar = nullptr;
    CEnableCounter m_counter;
    std::set<int> m_barValues;
};

TEST_F(UpdaterDlgRunTest, WithoutAFileNothingIsTouched) {
    Start({});
    const QString before = Snapshot();
    const test::SSeenBox box = Download();
    EXPECT_EQ(box.text, QStringLiteral("You must select a file!"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.snapshot, before);
    EXPECT_EQ(m_counter.m_changes, 0);
    EXPECT_FALSE(m_tree->WaitForTransfer(300ms));

    // Ticks with no transfer under way leave the bar alone, whatever their timer.
    m_bar->setValue(42);
    for (unsigned timer : {7u, DOWNLOAD_TIMER_ID}) m_dlg->GetRun().OnTimer(timer);
    EXPECT_EQ(m_bar->value(), 42);
}

TEST_F(UpdaterDlgRunTest, WithoutADeviceTheControlsComeBackAndTheBarIsEmptied) {
    sim::TreeOptions options;
    options.WorkingTarget = false;
    Start(options);
    Load();
    m_bar->setValue(37);  // a position left by an earlier run
    const QString before = Snapshot();
    const test::SSeenBox box = Download();
    // The box's first line is the run's own; the second says why.
    EXPECT_EQ(box.text.section('\n', 0, 0), QStringLiteral("Can't open device!"));
    EXPECT_FALSE(box.text.section('\n', 1).isEmpty()) << box.text.toStdString();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // Nothing was sent: the bar is emptied before the box, the controls are as they were.
    EXPECT_EQ(box.snapshot,
              before.left(before.lastIndexOf(' ')) + QStringLiteral(" 0/%1").arg(m_bar->maximum()));
    EXPECT_EQ(m_bar->value(), 0);
}

TEST_F(UpdaterDlgRunTest, SuccessRestoresTheControlsBeforeTheBoxAndTheDeviceHoldsTheImage) {
    Start({});
    Load();
    // A control disabled before the run stays disabled; the hidden ones stay hidden.
    m_dlg->GetDlgItem(IDC_FILE_NAME)->setEnabled(false);
    const QString before = Snapshot();
    // Midway the controls are disabled, the bar (which takes no input) is not.
    bool barEnabled = false;
    bool downloadEnabled = true;
    const test::SSeenBox box = Download([&] {
        barEnabled = m_bar->isEnabled();
        downloadEnabled = m_dlg->GetDlgItem(IDOK)->isEnabled();
    });
    EXPECT_TRUE(barEnabled);
    EXPECT_FALSE(downloadEnabled);
    // The second line names the device written and its port.
    EXPECT_EQ(box.text.section('\n', 0, 0), QStringLiteral("Download successful!"));
    EXPECT_TRUE(box.text.section('\n', 1).startsWith(QStringLiteral("Written to ") +
                                                     QString::fromStdString(m_tree->Dev())))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.section('\n', 1).contains(QStringLiteral(" on port usb-")))
        << box.text.toStdString();
    EXPECT_EQ(box.title, AppName());
    EXPECT_EQ(box.icon, QMessageBox::Information);
    // Controls as before, bar full on its 0..10000 range.
    EXPECT_EQ(box.snapshot, before.left(before.lastIndexOf(' ')) + " 10000/10000");
    EXPECT_EQ(Snapshot(), box.snapshot);
    EXPECT_GT(m_counter.m_changes, 0) << "the controls were disabled during the transfer";
    // The timer copied intermediate positions into the bar.
    EXPECT_TRUE(std::any_of(m_barValues.begin(), m_barValues.end(),
                            [](int v) { return v > 0 && v < 10000; }));

    const auto transfer = m_tree->WaitForTransfer(5s);
    ASSERT_TRUE(transfer);
    ExpectWholeImage(transfer->second);
}

TEST_F(UpdaterDlgRunTest, UnpluggedDeviceLeavesTheBarShortAndTheNextRunStartsAfresh) {
    Start({});
    Load();
    const QString before = Snapshot();
    const QString controls = before.left(before.lastIndexOf(' '));
    const QString restored = controls + " 10000/10000";
    const test::SSeenBox box = Download([&] { m_tree->Target(0).HangUp(); });
    EXPECT_EQ(box.text.section('\n', 0, 0), QStringLiteral("Download error!"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains("incomplete firmware")) << box.text.toStdString();
    // The controls come back; the bar stays where the transfer stopped.
    EXPECT_TRUE(box.snapshot.startsWith(controls + " ")) << box.snapshot.toStdString();
    EXPECT_TRUE(box.snapshot.endsWith("/10000")) << box.snapshot.toStdString();
    EXPECT_NE(box.snapshot, restored);
    const auto broken = m_tree->WaitForTransfer(5s);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->second.Complete);

    // Plugged in again: the next run finds the device and succeeds.
    m_tree->Target(0).Replug();
    const test::SSeenBox again = Download();
    EXPECT_EQ(again.text.section('\n', 0, 0), QStringLiteral("Download successful!"));
    EXPECT_EQ(again.snapshot, restored);
    const auto transfer = m_tree->WaitForTransfer(5s);
    ASSERT_TRUE(transfer);
    ExpectWholeImage(transfer->second);
}

// The device line follows targets plugged in and out of the simulated machine, through the
// engine's target watch (its events or its rescan), carried over to the dialog's thread.
TEST_F(UpdaterDlgRunTest, DeviceLineFollowsPlugAndUnplug) {
    sim::TreeOptions options;
    options.Targets.resize(2);
    options.Targets[1].PluggedAtStart = false;
    Start(options);
    const auto line = [&] {
        return qobject_cast<QLabel*>(m_dlg->GetDlgItem(IDC_DEVICE_LINE))->text();
    };
    const QString one = QStringLiteral("0E8F:310D connected: usb-");
    EXPECT_TRUE(line().startsWith(one)) << line().toStdString() << " at once, without waiting";

    m_tree->Unplug(0);
    EXPECT_TRUE(test::WaitUntil([&] {
        return line() == QStringLiteral("No 0E8F:310D device connected");
    })) << line().toStdString();
    m_tree->Plug(1);
    EXPECT_TRUE(test::WaitUntil([&] { return line().startsWith(one); })) << line().toStdString();
    m_tree->Plug(0);
    EXPECT_TRUE(test::WaitUntil([&] {
        // The first in enumeration order, named by its port.
        return line().startsWith(
            QStringLiteral("2 devices connected; Download writes to the first, usb-"));
    })) << line().toStdString();
}

}  // namespace
}  // namespace bravik
