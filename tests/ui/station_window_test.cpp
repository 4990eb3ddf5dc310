// The Qt station window offscreen, driven by the device simulator's plug and unplug: what its rows,
// counters, records and status line show, and the commands by button and by mnemonic.
// With BRAVIK_STATION_SCREENSHOT=<file.png> the three-device test saves the window mid-run there.
#include "ui/qt/station_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "download/protocol.h"
#include "flash/sha256.h"
#include "support/fake_device_arrivals.h"
#include "support/fake_hid_platform.h"
#include "support/gated_pause.h"
#include "support/isolated_flash_log.h"
#include "support/signature_cases.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"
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

// What a tooltip says, as plain text (the window gives names to it as rich text that shows them
// as they are).
QString TipText(const QString& tip) {
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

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
    // The row of target i (by its node and its serial number beside it when it has one, whole in
    // the node's tooltip), or -1.
    int RowOf(std::size_t i) const {
        const std::string path = m_machine->Node(sim::TargetNumber(i));
        const std::string serial = m_machine->Tree().TargetEntry(i).Serial;
        const QString node = QString::fromStdString(
            serial.empty() ? path : FillText(STATION_NODE_SERIAL, {path, serial}));
        for (int row = 0; row < Rows()->rowCount(); ++row)
            if (Rows()->item(row, COLUMN_NODE) &&
                TipText(Rows()->item(row, COLUMN_NODE)->toolTip()) == node)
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

// The station over a scripted platform whose sockets are named as SetupAPI names them: an
// interface path, its device instance (the port), and what the rows show of it. Two HID instances
// differ in the prefix Windows derives from their parent USB device; a USB one ends with its hub's
// port number.
constexpr const char* PATH_A =
    R"(\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_A = R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)";
constexpr const char* PATH_B =
    R"(\\?\hid#vid_0e8f&pid_310d#7&1f0e9d8c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_B = R"(HID\VID_0E8F&PID_310D\7&1F0E9D8C&0&0000)";
constexpr const char* PATH_C =
    R"(\\?\hid#vid_0e8f&pid_310d#7&3c4d5e6f&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* PORT_C = R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3)";

class StationSocketsTest : public ::testing::Test {
protected:
    StationSocketsTest() {
        test::App();
        m_hex = m_dir.Write("firmware.hex", test::SAMPLE_HEX);
    }
    ~StationSocketsTest() override {
        m_pause.Set(true);  // a transfer held at the gate ends, so that the station can go
        if (m_window) {
            m_window->Station().Stop();
            test::WaitUntil([&] { return !m_window->Station().IsRunning(); });
        }
    }
    StationOptions Options() const {
        StationOptions options;
        options.HexPath = m_hex;
        options.Flash.LogPath = m_dir.File("flash-log.jsonl");
        return options;
    }
    CStationWindow& Make() {
        flash::SessionSeams seams;
        seams.Job.Platform = &m_fake;
        seams.Job.Pause = &m_pause;
        seams.MakeArrivals = m_arrivals.Factory();
        m_window = std::make_unique<CStationWindow>(nullptr, seams);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    template <typename T>
    T* Child(const char* name) const {
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The loaded file's SHA-256, as sha256sum gives it.
    std::string FileSha256() const {
        std::ifstream file(m_hex, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        return flash::Sha256Hex(std::as_bytes(std::span(bytes.data(), bytes.size())));
    }

    test::CFakeHidPlatform m_fake;
    test::CGatedPause m_pause;
    test::CFakeArrivalSource m_arrivals;
    test::TempDir m_dir;
    std::string m_hex;
    std::unique_ptr<CStationWindow> m_window;  // last: goes before what it uses
};

// Names as unkind as devices give them: a serial number of 63 characters (the most the kernel
// takes), one with ESC and BEL, one with a right-to-left override, on sockets whose ports are long
// device instances. Each row shows its port short and distinct, its serial escaped as `bravik-cli
// list` shows it, cut and isolated from the words around it, the whole of each in a tooltip; the
// bar, the state and the seconds stay in sight at the window's size, and the room a wider window
// gains goes to the names still cut as well as to the state.
TEST_F(StationSocketsTest, LongAndHostileNamesLeaveEveryColumnInSight) {
    const std::string longest = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-";
    ASSERT_EQ(longest.size(), 63u);
    const std::string isolatedOverride = "\u2068SN\u202e-9876\u2069";
    const struct {
        const char *path, *port;
        std::string shown, node, serial, serialShown, serialWhole;
    } plugs[] = {
        {PATH_A, PORT_A, "7&2A3B4C5D&0&0000", "7&2A3B4C5D&0&0000", longest,
         "0123456789ABCDEF\u2026", longest},
        {PATH_B, PORT_B, "7&1F0E9D8C&0&0000", "7&1F0E9D8C&0&0000", "A\x1b[31mB\x07",
         R"(A\x1b[31mB\x07)", R"(A\x1b[31mB\x07)"},
        // The override ends with the serial: the parenthesis after it stays where it is.
        {PATH_C, PORT_C, "5&1B2C3D4E&0&3", "7&3C4D5E6F&0&0000", "SN\u202e-9876", isolatedOverride,
         isolatedOverride},
    };
    std::vector<test::FakeInterface> sockets;
    for (const auto& plug : plugs) {
        test::FakeInterface item = test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH);
        item.path = plug.path;
        item.port = plug.port;
        item.serial = plug.serial;
        sockets.push_back(item);
    }
    m_fake.SetInterfaces(sockets);
    m_pause.Set(false);  // each held half-way
    CStationWindow& window = Make();
    ASSERT_TRUE(window.OpenWith(Options()));
    QTableWidget* rows = Child<QTableWidget>("rows");
    ASSERT_TRUE(test::WaitUntil([&] {
        if (rows->rowCount() != 3) return false;
        for (int row = 0; row < 3; ++row) {
            const auto* bar = qobject_cast<QProgressBar*>(rows->cellWidget(row, COLUMN_PROGRESS));
            if (!bar || bar->value() == 0) return false;
        }
        return true;
    }));
    const QHeaderView* header = rows->horizontalHeader();
    const auto inSight = [&](int column, int least) {
        const int left = header->sectionViewportPosition(column);
        return left >= 0 && left + header->sectionSize(column) <= rows->viewport()->width() &&
               header->sectionSize(column) >= least;
    };
    const int word =
        rows->fontMetrics().horizontalAdvance(QString::fromUtf8(STATION_STATE_WRITING));
    EXPECT_TRUE(inSight(COLUMN_PROGRESS, 40));
    EXPECT_TRUE(inSight(COLUMN_STATE, word));
    EXPECT_TRUE(inSight(COLUMN_SECONDS, 1));
    for (const auto& plug : plugs) {
        SCOPED_TRACE(plug.shown);
        int row = 0;
        while (row < rows->rowCount() &&
               rows->item(row, COLUMN_PORT)->text() != QString::fromStdString(plug.shown))
            ++row;
        ASSERT_LT(row, rows->rowCount()) << "no row shows this port";
        EXPECT_EQ(TipText(rows->item(row, COLUMN_PORT)->toolTip()), QString::fromUtf8(plug.port));
        EXPECT_EQ(rows->item(row, COLUMN_NODE)->text().toStdString(),
                  FillText(STATION_NODE_SERIAL, {plug.node, plug.serialShown}));
        EXPECT_EQ(TipText(rows->item(row, COLUMN_NODE)->toolTip()).toStdString(),
                  FillText(STATION_NODE_SERIAL, {plug.path, plug.serialWhole}));
        for (int column = 0; column < rows->columnCount(); ++column) {
            if (!rows->item(row, column)) continue;
            for (const QChar c : rows->item(row, column)->text())
                EXPECT_FALSE(c.category() == QChar::Other_Control)
                    << "a control in column " << column;
        }
    }

    const int node = header->sectionSize(COLUMN_NODE), state = header->sectionSize(COLUMN_STATE),
              port = header->sectionSize(COLUMN_PORT);
    window.resize(window.width() + 300, window.height());
    ASSERT_TRUE(test::WaitUntil([&] { return header->sectionSize(COLUMN_STATE) > state; }));
    EXPECT_GT(header->sectionSize(COLUMN_NODE), node) << "the node was cut: it gains room too";
    EXPECT_EQ(header->sectionSize(COLUMN_PORT), port) << "the short ports had their room";
}

// Enter in the expected checksum's field after Stop was clicked with the mouse takes the field
// and presses nothing: QDialog would press its default button, the first command that had the
// keyboard (Close, Start or a Copy among them), and end or start the station.
TEST_F(StationSocketsTest, EnterInTheChecksumFieldAfterAClickedStopPressesNothing) {
    for (const bool clickedStart : {false, true}) {
        SCOPED_TRACE(clickedStart ? "Start and Stop clicked" : "opened started, Stop clicked");
        CStationWindow& window = Make();
        if (clickedStart)
            ASSERT_TRUE(window.LoadFile(QString::fromStdString(m_hex)));
        else
            ASSERT_TRUE(window.OpenWith(Options()));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* stop = Child<QPushButton>("stop");
        if (clickedStart) QTest::mouseClick(Child<QPushButton>("start"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntil([&] { return stop->isEnabled(); }));
        QTest::mouseClick(stop, Qt::LeftButton);
        auto* field = Child<QLineEdit>("expected");
        ASSERT_TRUE(test::WaitUntil([&] { return field->isEnabled(); }));
        QTest::mouseClick(field, Qt::LeftButton);
        const std::string checksum = window.Station().View().Checksum;
        QTest::keyClicks(field, QString::fromStdString(" 0x" + checksum));
        int pressed = 0;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            QObject::connect(button, &QPushButton::clicked, &window, [&pressed] { ++pressed; });
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(100);  // a close would be done by now
        EXPECT_EQ(pressed, 0) << "Enter pressed a button";
        EXPECT_TRUE(window.isVisible()) << "Enter closed the station";
        EXPECT_EQ(field->text(), QString::fromStdString(checksum)) << "the field was taken";
        EXPECT_FALSE(stop->isEnabled()) << "Enter started the station";
        EXPECT_TRUE(field->hasFocus());
        window.Station().Stop();
        test::WaitUntil([&] { return !window.Station().IsRunning(); });
    }
}

// A pin on the file's SHA-256 shows as the SHA-256 line shows it: its first 16 digits and an
// ellipsis, the whole value on hover (the field disabled too, while started), with the keyboard
// and for its Copy.
TEST_F(StationSocketsTest, ASha256PinShowsShortenedAndWholeOnHoverKeyboardAndCopy) {
    const std::string sha256 = FileSha256();
    const QString whole = QString::fromStdString(sha256);
    const QString shortened = QString::fromStdString(sha256.substr(0, 16) + "\u2026");
    StationOptions options = Options();
    options.Flash.ExpectedSha256 = sha256;
    CStationWindow& window = Make();
    ASSERT_TRUE(window.OpenWith(options));
    auto* field = Child<QLineEdit>("expected");
    EXPECT_FALSE(field->isEnabled()) << "started";
    EXPECT_EQ(field->text(), shortened);
    EXPECT_EQ(TipText(field->toolTip()), whole);
    auto* copy = Child<QPushButton>("copyPin");
    ASSERT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);

    Child<QPushButton>("stop")->click();
    ASSERT_TRUE(test::WaitUntil([&] { return field->isEnabled(); }));
    field->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text(), whole);
    Child<QPushButton>("start")->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return !field->hasFocus(); }));
    EXPECT_EQ(field->text(), shortened);
}

// A pin pasted with spaces around it loses none of its digits to the field's limit.
TEST_F(StationSocketsTest, SpacesAroundAPastedPinTakeNoDigitsPlace) {
    CStationWindow& window = Make();
    ASSERT_TRUE(window.LoadFile(QString::fromStdString(m_hex)));
    const std::string sha256 = FileSha256();
    auto* field = Child<QLineEdit>("expected");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QApplication::clipboard()->setText(QString::fromStdString("   " + sha256 + " \t "));
    field->paste();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QString::fromStdString(sha256));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status"))->text(),
              QString::fromUtf8(STATION_READY))
        << "the file's own SHA-256, taken";
}

}  // namespace
}  // namespace bravik
