// The Qt station window offscreen, driven by the device simulator's plug and unplug: what its rows,
// counters, records and status line show, and the commands by button and by mnemonic.
// With BRAVIK_STATION_SCREENSHOT=<file.png> the three-device test saves the window mid-run there.
#include "ui/qt/station_window.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include "download/protocol.h"
#include "support/isolated_flash_log.h"
#include "support/signature_cases.h"
#include "support/simulated_machine.h"
#include "ui/messages.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/qt_test_support.h"
#include "ui/run_support.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;

// Nothing here writes to the user's flash log.
BRAVIK_ISOLATE_FLASH_LOG();

constexpr const char* FINDINGS_HEX = ":0100000042BE\n:00000001FF\n";

class StationWindowTest : public ::testing::Test {
protected:
    void Make(std::vector<sim::TargetOptions> targets) {
        test::App();
        sim::TreeOptions options;
        options.Targets = std::move(targets);
        m_machine = std::make_unique<test::CSimulatedMachine>(options);
        m_hex = m_machine->WriteFile("firmware.hex", test::SAMPLE_HEX);
        m_folder = std::filesystem::path(m_hex).parent_path().string();
        m_window = std::make_unique<CStationWindow>();
        m_window->show();
    }
    ~StationWindowTest() override {
        if (m_window) {
            m_window->Station().Stop();
            test::WaitUntil([&] { return !m_window->Station().IsRunning(); });
        }
    }
    StationOptions Options() const { return {m_hex, {m_folder + "/flash-log.jsonl", {}, 0}}; }

    template <typename T>
    T* Child(const char* name) const {
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString Text(const char* label) const { return Child<QLabel>(label)->text(); }
    QTableWidget* Rows() const { return Child<QTableWidget>("rows"); }
    // The row of target i (by its node, and its serial number beside it when it has one), or -1.
    int RowOf(std::size_t i) const {
        const std::string path = m_machine->Node(sim::TargetNumber(i));
        const std::string serial = m_machine->Tree().TargetEntry(i).Serial;
        const QString node = QString::fromStdString(
            serial.empty() ? path : FillText(STATION_NODE_SERIAL, {path, serial}));
        for (int row = 0; row < Rows()->rowCount(); ++row)
            if (Rows()->item(row, COLUMN_NODE) && Rows()->item(row, COLUMN_NODE)->text() == node)
                return row;
        return -1;
    }
    QString State(int row) const { return Rows()->item(row, COLUMN_STATE)->text(); }
    int CountStates(const QString& word) const {
        int count = 0;
        for (int row = 0; row < Rows()->rowCount(); ++row)
            if (Rows()->item(row, COLUMN_STATE) && State(row).startsWith(word)) ++count;
        return count;
    }

    std::unique_ptr<test::CSimulatedMachine> m_machine;
    std::string m_hex, m_folder;
    std::unique_ptr<CStationWindow> m_window;
};

TEST_F(StationWindowTest, ThreeDevicesRowsCountersRecordsAndAReplug) {
    std::vector<sim::TargetOptions> targets(3);
    targets[1].HangUpAt = 300;
    Make(targets);
    int rings = 0;
    m_window->SetBell([&] { ++rings; });
    StationOptions options = Options();
    options.Flash.Count = 50;
    ASSERT_TRUE(m_window->OpenWith(options)) << Text("status").toStdString();
    EXPECT_FALSE(Child<QPushButton>("start")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("stop")->isEnabled());

    // Mid-run: the failed one shows while the others are still written.
    ASSERT_TRUE(test::WaitUntil([&] {
        return CountStates("failed") == 1 && CountStates("writing") == 2 &&
               qobject_cast<QProgressBar*>(Rows()->cellWidget(RowOf(0), COLUMN_PROGRESS))->value() >
                   4000;
    }));
    if (const QByteArray shot = qgetenv("BRAVIK_STATION_SCREENSHOT"); !shot.isEmpty()) {
        m_window->resize(1180, 560);  // room for the simulator's long node paths
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window->grab().save(QString::fromLocal8Bit(shot)));
    }

    ASSERT_TRUE(test::WaitUntil([&] { return Text("counters").contains("Total: 3"); }));
    EXPECT_EQ(Text("counters"), QStringLiteral("Passed: 2   Failed: 1   Total: 3   2 of 50"));
    ASSERT_EQ(Rows()->rowCount(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const int row = RowOf(i);
        ASSERT_GE(row, 0);
        const QTableWidgetItem* state = Rows()->item(row, COLUMN_STATE);
        const auto* bar = qobject_cast<QProgressBar*>(Rows()->cellWidget(row, COLUMN_PROGRESS));
        // A word and an icon as well as a colour.
        EXPECT_FALSE(state->icon().isNull());
        if (i == 1) {
            EXPECT_TRUE(state->text().startsWith("failed: ")) << state->text().toStdString();
            EXPECT_GT(state->text().size(), QStringLiteral("failed: ").size());
            EXPECT_LT(bar->value(), PROGRESS_DONE);
        } else {
            EXPECT_EQ(state->text(), QStringLiteral("success"));
            EXPECT_EQ(bar->value(), PROGRESS_DONE);
        }
        EXPECT_FALSE(Rows()->item(row, COLUMN_PORT)->text().isEmpty());
    }
    EXPECT_NE(Rows()->item(RowOf(0), COLUMN_STATE)->foreground().color(),
              Rows()->item(RowOf(1), COLUMN_STATE)->foreground().color());
    // The records follow the counters once the log has taken them.
    ASSERT_TRUE(test::WaitUntil([&] { return Child<QListWidget>("records")->count() == 3; }));
    EXPECT_EQ(rings, 1) << "the bell rings once for the one failure";
    EXPECT_TRUE(Text("logPath").endsWith("flash-log.jsonl")) << Text("logPath").toStdString();

    // Unplugged, its row goes; plugged in again, it is flashed again.
    ASSERT_TRUE(m_machine->Tree().Unplug(2));
    ASSERT_TRUE(test::WaitUntil([&] { return RowOf(2) < 0; }));
    EXPECT_EQ(Rows()->rowCount(), 2);
    ASSERT_TRUE(m_machine->Tree().Plug(2));
    ASSERT_TRUE(test::WaitUntil([&] { return Text("counters").contains("Total: 4"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return RowOf(2) >= 0 && State(RowOf(2)) == "success"; }));
    ASSERT_TRUE(test::WaitUntil([&] { return Child<QListWidget>("records")->count() == 4; }));
    EXPECT_EQ(rings, 1) << "a success rings nothing";

    // Stop by its mnemonic (Alt+T).
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(test::WaitUntil([&] { return Child<QPushButton>("start")->isEnabled(); }));
    EXPECT_EQ(Text("status"), QString::fromUtf8(STATION_STOPPED));
}

// Closing is refused while a device is written; a started station asks first (No keeps it).
TEST_F(StationWindowTest, ClosingIsRefusedWhileWritingAndAskedWhileStarted) {
    Make(std::vector<sim::TargetOptions>(1));
    ASSERT_TRUE(m_window->OpenWith(Options()));
    ASSERT_TRUE(test::WaitUntil([&] { return CountStates("writing") == 1; }));
    Child<QPushButton>("close")->click();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(Text("status"), QString::fromUtf8(STATION_CLOSE_REFUSED));
    m_window->close();
    EXPECT_TRUE(m_window->isVisible());

    ASSERT_TRUE(test::WaitUntil([&] { return Text("counters").contains("Total: 1"); }));
    EXPECT_EQ(State(0), QStringLiteral("success"));
    // Written means recorded too: once the record is in, nothing is being written.
    ASSERT_TRUE(test::WaitUntil([&] { return Child<QListWidget>("records")->count() == 1; }));
    ASSERT_TRUE(test::WaitUntil([&] { return !m_window->Station().View().Writing; }));
    for (const char* answer : {"No", "Yes"}) {
        test::CBoxWatcher watcher;
        watcher.m_answer = QString::fromLatin1(answer);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        ASSERT_EQ(watcher.m_seen.size(), 1u);
        EXPECT_EQ(watcher.m_seen[0].text, QString::fromUtf8(STATION_CLOSE_QUESTION));
        EXPECT_EQ(m_window->isVisible(), std::string(answer) == "No") << answer;
    }
    EXPECT_FALSE(m_window->Station().IsRunning());
}

// After Stop, the keyboard is on Start (Qt would pass it on to Close): the next Enter starts
// again, and closes nothing.
TEST_F(StationWindowTest, AfterStopTheKeyboardIsOnStart) {
    auto targets = std::vector<sim::TargetOptions>(1);
    targets[0].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_window->OpenWith(Options()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>("stop"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return !Child<QPushButton>("stop")->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>("start"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(test::WaitUntil([&] { return Child<QPushButton>("stop")->isEnabled(); }));
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(StationWindowTest, APinnedChecksumAndFindingsAreRefused) {
    Make(std::vector<sim::TargetOptions>(1));
    StationOptions options = Options();
    options.Flash.Expected = 0x1234;
    options.Flash.Count = 2000000;
    options.Flash.LogPath = m_folder;  // a folder: the refusal's record cannot be written
    EXPECT_FALSE(m_window->OpenWith(options));
    EXPECT_EQ(Child<QLineEdit>("target")->text(), QStringLiteral("2000000")) << "never clamped";
    EXPECT_EQ(m_window->Station().View().Target, 2000000u);
    const QString checksum = Text("checksum");
    EXPECT_EQ(checksum.size(), 4);
    EXPECT_TRUE(Text("status").contains(checksum)) << Text("status").toStdString();
    EXPECT_TRUE(Text("status").contains("1234")) << Text("status").toStdString();
    EXPECT_TRUE(Child<QPushButton>("start")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("stop")->isEnabled());
    // The refusal's record, which the log did not take, in red.
    auto* records = Child<QListWidget>("records");
    ASSERT_EQ(records->count(), 1);
    EXPECT_TRUE(records->item(0)->text().contains("refused"));
    EXPECT_TRUE(records->item(0)->text().contains("not written to the log"));
    EXPECT_EQ(records->item(0)->foreground().color(), QColor(0xC0, 0x1C, 0x1C));

    // The command line's pin is shown read-only; a field emptied all the same pins nothing new:
    // Start still refuses the other image.
    auto* expected = Child<QLineEdit>("expected");
    EXPECT_TRUE(expected->isReadOnly());
    EXPECT_EQ(expected->text(), QStringLiteral("1234"));
    expected->clear();
    Child<QPushButton>("start")->click();
    EXPECT_TRUE(Text("status").contains("not the expected 1234")) << Text("status").toStdString();
    EXPECT_EQ(expected->text(), QStringLiteral("1234"));
    EXPECT_EQ(m_window->Station().Expected(), 0x1234);
    EXPECT_FALSE(m_window->Station().IsRunning());
    EXPECT_EQ(records->count(), 2);

    // Opened without a pin: the field is the operator's. A file with findings: listed under a
    // label that counts them, and Start refuses it.
    m_window = std::make_unique<CStationWindow>();
    m_window->show();
    EXPECT_FALSE(Child<QLineEdit>("expected")->isReadOnly());
    EXPECT_EQ(Text("findingsLabel"), QString::fromUtf8(STATION_FINDINGS_NONE));
    ASSERT_TRUE(m_window->LoadFile(
        QString::fromStdString(m_machine->WriteFile("findings.hex", FINDINGS_HEX))));
    EXPECT_EQ(Text("findingsLabel"), QStringLiteral("Findings: 1"));
    auto* findings = Child<QListWidget>("findings");
    ASSERT_EQ(findings->count(), 1);
    EXPECT_TRUE(findings->item(0)->text().startsWith("line 1: "))
        << findings->item(0)->text().toStdString();
    // A pin that is no checksum is not taken for none.
    QTest::keyClicks(Child<QLineEdit>("expected"), QStringLiteral("BA4"));
    Child<QPushButton>("start")->click();
    EXPECT_EQ(Text("status"), QString::fromUtf8(FillText(STATION_BAD_EXPECTED, {"BA4"})));
    Child<QLineEdit>("expected")->selectAll();
    QTest::keyClick(Child<QLineEdit>("expected"), Qt::Key_Delete);
    Child<QPushButton>("start")->click();
    EXPECT_TRUE(Text("status").endsWith("has findings; nothing was sent"))
        << Text("status").toStdString();
    EXPECT_FALSE(m_window->Station().IsRunning());
    EXPECT_FALSE(m_machine->Tree().WaitForTransfer(300ms));
}

// Signed firmware at the station: the file's SHA-256 (shortened; whole in its tooltip and for
// Copy) and what its signature says; a refused signature refuses Start with the reason in the
// status line and a record, and nobody is asked to send it anyway.
TEST_F(StationWindowTest, ARefusedSignatureIsShownAndRefusedWithoutAQuestion) {
    Make(std::vector<sim::TargetOptions>(1));
    EXPECT_FALSE(Child<QPushButton>("copySha256")->isEnabled());
    m_window->Station().SetKeyRing(test::TableKeys());
    ASSERT_TRUE(m_window->LoadFile(QString::fromStdString(m_hex)));  // no signature beside it
    const std::string sha256 = m_window->Station().View().FileSha256;
    ASSERT_EQ(sha256.size(), 64u);
    EXPECT_EQ(Text("sha256"), QString::fromStdString(ShortSha256(sha256)));
    EXPECT_EQ(Child<QLabel>("sha256")->toolTip(), QString::fromStdString(sha256));
    EXPECT_EQ(Text("signature"), QStringLiteral("Signature: no signature"));
    EXPECT_TRUE(Child<QPushButton>("copySha256")->isEnabled());

    test::CBoxWatcher watcher;
    Child<QPushButton>("start")->click();
    QTest::qWait(50);  // a question, were there one, would be up by now
    EXPECT_TRUE(watcher.m_seen.empty());
    EXPECT_TRUE(Text("status").endsWith("no signature; nothing was sent"))
        << Text("status").toStdString();
    EXPECT_FALSE(m_window->Station().IsRunning());
    EXPECT_FALSE(m_machine->Tree().WaitForTransfer(300ms));
    auto* records = Child<QListWidget>("records");
    ASSERT_EQ(records->count(), 1);
    EXPECT_TRUE(records->item(0)->text().contains("refused"));
}

// The main window's menu opens the station, beside About, with the file the main window loaded.
TEST_F(StationWindowTest, OpensFromTheMainWindowsMenuWithItsFile) {
    Make(std::vector<sim::TargetOptions>(1));
    auto chooser = std::make_unique<test::CScriptedChooser>();
    chooser->m_answers.push_back(QString::fromStdString(m_hex));
    CZR417UpdaterDlg dlg(nullptr, std::move(chooser));
    dlg.show();
    dlg.OnOpenFile();

    test::CBoxWatcher watcher([] {
        auto* station = qobject_cast<CStationWindow*>(QApplication::activeModalWidget());
        return station ? station->findChild<QLabel*>("fileName")->text() : QString();
    });
    watcher.m_menuChoice = QString::fromUtf8(STATION_ITEM);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&dlg, &event);
    ASSERT_TRUE(test::WaitUntil([&] { return watcher.m_seen.size() >= 2; }, 5000));
    EXPECT_EQ(watcher.m_seen[0].buttons,
              (QStringList{QString::fromUtf8(STATION_ITEM), QString::fromUtf8(ABOUT_ITEM)}));
    EXPECT_EQ(watcher.m_seen[1].className, QStringLiteral("bravik::CStationWindow"));
    EXPECT_EQ(watcher.m_seen[1].snapshot, QString::fromStdString(m_hex));
    EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
}  // namespace bravik
