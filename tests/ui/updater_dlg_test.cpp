// The Qt main window on the offscreen platform: start state, file commands through a scripted
// chooser, the error box of a failed command, the About box, and closing refused during a run.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/app_name.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/qt_test_support.h"
#include "ui/run_support.h"
#include "ui/texts.h"

namespace bravik {
namespace {

using test::CBoxWatcher;
using test::CScriptedChooser;

// The window logs its runs to the default flash log: a scratch one here.
BRAVIK_ISOLATE_FLASH_LOG();

class UpdaterDlgTest : public ::testing::Test {
protected:
    UpdaterDlgTest() {
        test::App();
        auto chooser = std::make_unique<CScriptedChooser>();
        m_chooser = chooser.get();
        m_dlg =
            std::make_unique<CZR417UpdaterDlg>(nullptr, std::move(chooser), m_platform, m_pause);
        m_dlg->GetRun().SetFlashLogPath(m_dir.path() / "flash-log.jsonl");
        m_dlg->show();
    }
    ~UpdaterDlgTest() override {
        test::WaitUntil([&] { return !m_dlg->IsRunActive(); });
    }

    QString Text(int id) const {
        QWidget* control = m_dlg->GetDlgItem(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
        if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
        return qobject_cast<QAbstractButton*>(control)->text();
    }
    // Opens `path` through the OpenFile... button.
    void Open(const QString& path) {
        m_chooser->m_answers.push_back(path);
        qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_OPEN_FILE))->click();
    }
    QString Hex(const char* name, const char* content) const {
        return QString::fromStdString(m_dir.Write(name, content));
    }
    std::vector<nlohmann::json> Records() const {
        return test::ReadLogRecords(m_dir.path() / "flash-log.jsonl");
    }
    // Download, and the wait until its run has ended and `boxes` boxes have been seen in all.
    bool Download(const CBoxWatcher& watcher, std::size_t boxes) {
        m_dlg->OnOK();
        return test::WaitUntil(
            [&] { return !m_dlg->IsRunActive() && watcher.m_seen.size() == boxes; });
    }

    test::CFakeHidPlatform m_platform{test::OneTarget()};
    test::CInstantPause m_pause;
    test::TempDir m_dir;
    CScriptedChooser* m_chooser = nullptr;
    std::unique_ptr<CZR417UpdaterDlg> m_dlg;
};

TEST_F(UpdaterDlgTest, StartsAsItsTemplateSays) {
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("ZR04170 ISP(0E8F, 310D)"));
    EXPECT_EQ(m_dlg->font().family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(m_dlg->font().pointSize(), 10);
    const Qt::WindowFlags flags = m_dlg->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(m_dlg->minimumSize(), m_dlg->maximumSize()) << "no sizing border";
    EXPECT_FALSE(m_dlg->windowIcon().isNull());
    // Centred in the work area of its screen.
    const QPoint offset =
        m_dlg->frameGeometry().center() - m_dlg->screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();

    struct Control {
        int id;
        const char* text;
        bool visible;
    };
    const Control controls[] = {
        {IDOK, "&Download", true},
        {IDCANCEL, "E&xit", true},
        {IDC_FILE_NAME, "", true},
        {IDC_OPEN_FILE, "&OpenFile...", true},
        {IDC_CHECKSUM, "", true},
        {IDC_PERCENT, "", true},
        {IDC_OPEN_HEX_FILE, "OpenHexFile", false},
        {IDC_SAVE_AS, "Save as...", false},
        {IDC_SHA256, "", true},
        {IDC_COPY_SHA256, "Cop&y", true},
        {IDC_SIGNATURE, "", true},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(m_dlg->GetDlgItem(c.id), nullptr);
        EXPECT_EQ(Text(c.id), QString::fromLatin1(c.text));
        EXPECT_EQ(m_dlg->GetDlgItem(c.id)->isVisible(), c.visible);
    }
    // Tab goes in reading order: the file box, OpenFile..., Download, Exit, and round again.
    QWidget* focus = m_dlg->GetDlgItem(IDC_FILE_NAME);
    for (int id : {IDC_OPEN_FILE, IDOK, IDCANCEL, IDC_FILE_NAME}) {
        SCOPED_TRACE(id);
        do focus = focus->nextInFocusChain();
        while (!focus->isVisible() || !focus->isEnabled() ||
               !(focus->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(focus, m_dlg->GetDlgItem(id));
    }
    auto* bar = qobject_cast<QProgressBar*>(m_dlg->GetDlgItem(IDC_PROGRESS));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDOK))->isDefault());

    // Focus on Download; Tab visits the shown tab stops in template order.
    EXPECT_EQ(m_dlg->focusWidget(), m_dlg->GetDlgItem(IDOK));
    std::vector<QWidget*> order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(m_dlg->focusWidget(), Qt::Key_Tab);
        order.push_back(m_dlg->focusWidget());
    }
    EXPECT_EQ(order,
              (std::vector<QWidget*>{m_dlg->GetDlgItem(IDCANCEL), m_dlg->GetDlgItem(IDC_FILE_NAME),
                                     m_dlg->GetDlgItem(IDC_OPEN_FILE), m_dlg->GetDlgItem(IDOK)}));
}

TEST_F(UpdaterDlgTest, RectanglesFollowTheDialogFont) {
    const CDialogUnits units(m_dlg->font());
    EXPECT_EQ(m_dlg->size(), units.Size(396, 123));
    EXPECT_EQ(m_dlg->GetDlgItem(IDOK)->geometry(), units.Rect(236, 35, 69, 19));
    EXPECT_EQ(m_dlg->GetDlgItem(IDC_FILE_NAME)->geometry(), units.Rect(50, 13, 253, 13));
    EXPECT_EQ(m_dlg->GetDlgItem(IDC_PROGRESS)->geometry(), units.Rect(50, 68, 253, 14));
    // Horizontal units are a quarter of the average letter width, vertical an eighth of the height.
    const QFontMetrics metrics(m_dlg->font());
    EXPECT_EQ(units.BaseY(), metrics.height());
    const double letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_NEAR(units.BaseX(), letters / 52, 0.5);
    EXPECT_EQ(units.Rect(4, 8, 4, 8),
              QRect(units.BaseX(), units.BaseY(), units.BaseX(), units.BaseY()));
}

TEST_F(UpdaterDlgTest, OpenShowsPathAndChecksumAndAsksAsTheCommandSays) {
    const QString file = Hex("a.hex", test::SAMPLE_HEX);
    Open(file);
    EXPECT_EQ(Text(IDC_FILE_NAME), file);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));
    EXPECT_EQ(Text(IDC_PERCENT), QString());
    ASSERT_EQ(m_chooser->m_requests.size(), 1u);
    EXPECT_EQ(m_chooser->m_requests[0].defaultExtension, QStringLiteral("*.hex"));
    EXPECT_EQ(m_chooser->m_requests[0].initialName, QString());
    EXPECT_EQ(m_chooser->m_requests[0].filter,
              QStringLiteral("Firmware Update File (*.hex)|*.hex|All files (*.*)|*.*||"));

    // The hidden OpenHexFile runs the same command; the chooser starts from the last path.
    // A name that does not exist: path stored and shown, image (and checksum) as they were.
    const QString missing = m_dir.File("missing.hex").c_str();
    m_chooser->m_answers.push_back(missing);
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_OPEN_HEX_FILE))->click();
    EXPECT_FALSE(m_dlg->GetDlgItem(IDC_OPEN_HEX_FILE)->isVisible());
    EXPECT_EQ(m_chooser->m_requests.at(1).initialName, file);
    EXPECT_EQ(Text(IDC_FILE_NAME), missing);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));

    // Cancelling changes nothing.
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_OPEN_FILE))->click();
    EXPECT_EQ(Text(IDC_FILE_NAME), missing);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));
}

TEST_F(UpdaterDlgTest, MissingFileOnAFreshImageShowsTheErasedChecksum) {
    Open(QString::fromStdString(m_dir.File("nothing.hex")));
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("C000"));
    EXPECT_FALSE(m_dlg->GetRun().GetFirmware().IsLoaded());
}

TEST_F(UpdaterDlgTest, BadLineShowsAStopBoxAndLeavesTheScreenAsItWas) {
    const QString good = Hex("good.hex", test::SAMPLE_HEX);
    Open(good);
    CBoxWatcher watcher;
    const QString bad =
        Hex("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n:0400100010\n");
    Open(bad);
    ASSERT_EQ(watcher.m_seen.size(), 1u);
    const test::SSeenBox& box = watcher.m_seen[0];
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, AppName());
    EXPECT_TRUE(box.text.contains(bad)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("line 2"))) << box.text.toStdString();
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(Text(IDC_FILE_NAME), good);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));
}

// A file with findings loads as before, and one warning box lists them all; a clean file shows
// none.
TEST_F(UpdaterDlgTest, FindingsOfALoadAreListedInOneWarningBox) {
    CBoxWatcher watcher([this] { return Text(IDC_CHECKSUM); });
    Open(Hex("clean.hex", test::SAMPLE_HEX));
    EXPECT_TRUE(watcher.m_seen.empty());

    // A wrong record checksum on line 1, and no end-of-file record.
    const QString file = Hex("findings.hex", ":0100000055AB\n");
    Open(file);
    ASSERT_EQ(watcher.m_seen.size(), 1u);
    const test::SSeenBox& box = watcher.m_seen[0];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, AppName());
    const QStringList lines = box.text.split('\n');
    EXPECT_EQ(lines.value(0),
              file + QStringLiteral(" was loaded, but some of it was ignored or looks wrong:"));
    EXPECT_EQ(lines.size(), 3) << box.text.toStdString();
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("\u2022 line 1: ")))
        << box.text.toStdString();
    EXPECT_EQ(box.snapshot, QStringLiteral("BF56"))
        << "the image is loaded and its checksum shown first";
    EXPECT_EQ(m_dlg->GetRun().GetFirmware().GetFile(), file.toStdString());
}

TEST_F(UpdaterDlgTest, SaveWritesTheImageAndShowsItsPath) {
    Open(Hex("a.hex", test::SAMPLE_HEX));
    const std::string out = m_dir.File("out.bin");
    m_chooser->m_answers.push_back(QString::fromStdString(out));
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_SAVE_AS))->click();
    ASSERT_EQ(m_chooser->m_requests.size(), 2u);
    EXPECT_EQ(m_chooser->m_requests[1].defaultExtension, QStringLiteral("*.bin"));
    EXPECT_EQ(m_chooser->m_requests[1].filter,
              QStringLiteral("ZR417 Firmware Update File (*.bin)|*.bin|All files (*.*)|*.*||"));
    const std::string written = test::ReadAll(out);
    const FirmwareImage& image = m_dlg->GetRun().GetImage();
    EXPECT_EQ(written, std::string(image.begin(), image.end()));
    EXPECT_EQ(Text(IDC_FILE_NAME), QString::fromStdString(out));
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));
    EXPECT_FALSE(m_dlg->GetDlgItem(IDC_SAVE_AS)->isVisible());
}

// A read that fails part-way (not an open that fails, which the Open command leaves unreported).
// /proc/self/mem opens as a regular file for any user, and its first read, at address 0, fails
// with EIO on every Linux machine, root included: that page is never mapped.
TEST_F(UpdaterDlgTest, FailedReadShowsAStopBoxWithTheReason) {
    Open(Hex("a.hex", test::SAMPLE_HEX));
    CBoxWatcher watcher;
    Open(QStringLiteral("/proc/self/mem"));
    ASSERT_EQ(watcher.m_seen.size(), 1u) << "one stop box";
    EXPECT_EQ(watcher.m_seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.m_seen[0].text,
              QStringLiteral("The file could not be read.\n\n/proc/self/mem: ") +
                  QString::fromStdString(std::make_error_code(std::errc::io_error).message()));
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2")) << "the image stays as it was";
}

TEST_F(UpdaterDlgTest, AboutBoxOpensFromTheMenuF1AndItsCommandRange) {
    CBoxWatcher watcher;
    watcher.m_menuChoice = QString::fromLatin1(ABOUT_ITEM);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_dlg->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_dlg.get(), &event);
    test::WaitUntil([&] { return watcher.m_seen.size() >= 2; }, 5000);
    ASSERT_GE(watcher.m_seen.size(), 2u);
    EXPECT_EQ(watcher.m_seen[0].className, QStringLiteral("QMenu"));
    EXPECT_EQ(watcher.m_seen[0].buttons,
              (QStringList{QStringLiteral("S&tation..."), QStringLiteral("&About Bravik...")}));
    EXPECT_EQ(watcher.m_seen[1].className, QStringLiteral("bravik::CAboutDlg"));
    EXPECT_EQ(watcher.m_seen[1].title, QStringLiteral("Bravik"));
    EXPECT_EQ(watcher.m_seen[1].buttons, QStringList{QStringLiteral("OK")});

    for (unsigned id : {0x0010u, 0x0011u, 0x10010u}) m_dlg->OnSysCommand(id);
    EXPECT_EQ(watcher.m_seen.size(), 5u);
    m_dlg->OnSysCommand(0xF060);  // a system command of the window manager: not ours
    EXPECT_EQ(watcher.m_seen.size(), 5u);

    // F1, the help key, opens it too.
    m_dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    QTest::keyClick(m_dlg.get(), Qt::Key_F1);
    EXPECT_EQ(watcher.m_seen.size(), 6u);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(Text(IDC_FILE_NAME), QString());
}

TEST_F(UpdaterDlgTest, AboutBoxShowsNameNoticeVersionAndIcon) {
    CAboutDlg about(m_dlg.get());
    const auto labels = about.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_FALSE(labels[0]->pixmap().isNull());
    EXPECT_EQ(labels[1]->text(), QStringLiteral("Bravik"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Copyright (C) 2026 Bravik"));
    EXPECT_EQ(labels[3]->text(), QStringLiteral("Version " BRAVIK_PROJECT_VERSION))
        << "the build's version";
    EXPECT_EQ(about.font().pointSize(), 9);
    EXPECT_EQ(about.size(), CDialogUnits(about.font()).Size(235, 55));
    // Esc ends the box as OK does.
    QTimer::singleShot(0, &about, [&] { QTest::keyClick(&about, Qt::Key_Escape); });
    EXPECT_EQ(about.exec(), QDialog::Rejected);
}

// Enter in the box is Download, and Download sends what the box names: a typed name that cannot
// be opened is an error, and nothing is sent; an empty box is no file at all.
TEST_F(UpdaterDlgTest, EnterInTheFileNameBoxDownloadsTheNamedFile) {
    CBoxWatcher watcher;
    QWidget* box = m_dlg->GetDlgItem(IDC_FILE_NAME);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(
        test::WaitUntil([&] { return !m_dlg->IsRunActive() && watcher.m_seen.size() == 1; }));
    EXPECT_EQ(watcher.m_seen[0].text, QStringLiteral("You must select a file!"));

    Open(Hex("a.hex", test::SAMPLE_HEX));
    const QString typed = QString::fromStdString(m_dir.File("typed.hex"));
    qobject_cast<QLineEdit*>(box)->clear();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(
        test::WaitUntil([&] { return !m_dlg->IsRunActive() && watcher.m_seen.size() == 2; }));
    EXPECT_EQ(watcher.m_seen[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(watcher.m_seen[1].text.startsWith(
        QStringLiteral("The file could not be opened.\n\n") + typed + ": "))
        << watcher.m_seen[1].text.toStdString();
    EXPECT_EQ(m_dlg->FileName(), typed) << "the data exchange read the box";
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"))
        << "the image is still the last one loaded";

    // Emptied: what is shown is no file, so nothing is sent although an image is loaded.
    qobject_cast<QLineEdit*>(box)->clear();
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(
        test::WaitUntil([&] { return !m_dlg->IsRunActive() && watcher.m_seen.size() == 3; }));
    EXPECT_EQ(watcher.m_seen[2].text, QStringLiteral("You must select a file!"));
    EXPECT_EQ(m_platform.Writes(), 0);
    EXPECT_TRUE(m_dlg->isVisible());
}

// After a pick, Enter is Download again, whichever button the operator clicked to choose.
TEST_F(UpdaterDlgTest, AfterAPickEnterStartsDownload) {
    m_dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    auto* openFile = qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_OPEN_FILE));
    openFile->setFocus();
    m_chooser->m_answers.push_back(Hex("a.hex", test::SAMPLE_HEX));
    QTest::keyClick(openFile, Qt::Key_Space);
    ASSERT_EQ(m_chooser->m_requests.size(), 1u);
    CBoxWatcher watcher;
    QTest::keyClick(m_dlg->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(
        test::WaitUntil([&] { return !m_dlg->IsRunActive() && !watcher.m_seen.empty(); }, 5000));
    EXPECT_EQ(m_chooser->m_requests.size(), 1u) << "Enter did not open the chooser again";
    EXPECT_EQ(watcher.m_seen[0].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
}

// The box and the image told apart: open A, then pick B that cannot be read yet (the box shows B,
// the checksum is A's). Download loads B first, shows its checksum and sends it.
TEST_F(UpdaterDlgTest, DownloadLoadsTheFileTheBoxNames) {
    Open(Hex("a.hex", test::SAMPLE_HEX));
    const std::string b = m_dir.File("b.hex");
    Open(QString::fromStdString(b));
    EXPECT_EQ(Text(IDC_FILE_NAME), QString::fromStdString(b));
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));
    m_dir.Write("b.hex", ":0100000000FF\n:00000001FF\n");

    CBoxWatcher watcher;
    m_dlg->OnOK();
    ASSERT_TRUE(test::WaitUntil([&] { return !m_dlg->IsRunActive() && !watcher.m_seen.empty(); }));
    EXPECT_EQ(watcher.m_seen[0].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
    EXPECT_EQ(m_dlg->GetRun().GetFirmware().GetFile(), b);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("BF01"));
    EXPECT_EQ(m_dlg->GetRun().GetImage()[0], 0x00);
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);

    // The save command's file holds this very image: naming it sends the image as it is.
    const std::string bin = m_dir.File("out.bin");
    m_chooser->m_answers.push_back(QString::fromStdString(bin));
    m_dlg->OnSaveAs();
    m_dlg->OnOK();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !m_dlg->IsRunActive() && watcher.m_seen.size() == 2; }));
    EXPECT_EQ(watcher.m_seen[1].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
    EXPECT_EQ(m_dlg->GetRun().GetFirmware().GetFile(), b);
}

// A file with findings goes to the device only on the operator's Yes to an explicit question
// (No the default); each load asks afresh, and the log tells a forced flash from a refused one.
TEST_F(UpdaterDlgTest, AFileWithFindingsIsSentOnlyOnYes) {
    CBoxWatcher watcher;
    const QString file = Hex("findings.hex", ":0100000055AB\n");  // a wrong record checksum
    Open(file);
    ASSERT_EQ(watcher.m_seen.size(), 1u) << "the findings box of the load";

    watcher.m_answer = QStringLiteral("No");
    ASSERT_TRUE(Download(watcher, 2));
    const test::SSeenBox question = watcher.m_seen[1];  // a copy: m_seen grows
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_EQ(question.title, AppName());
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(question.defaultButton, QStringLiteral("No"));
    EXPECT_TRUE(question.text.startsWith(file + QStringLiteral(" has findings")))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.endsWith(QStringLiteral("\n\nSend it anyway?")))
        << question.text.toStdString();
    EXPECT_EQ(m_platform.WriteAttempts(), 0);

    watcher.m_answer = QStringLiteral("Yes");
    ASSERT_TRUE(Download(watcher, 4));
    EXPECT_EQ(watcher.m_seen[2].text, question.text);
    EXPECT_EQ(watcher.m_seen[3].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);

    Open(file);  // a new load: its findings box, and the question again
    watcher.m_answer = QStringLiteral("No");
    ASSERT_TRUE(Download(watcher, 6));
    EXPECT_EQ(watcher.m_seen[5].text, question.text);
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);

    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["result"], "refused");
    EXPECT_FALSE(records[0].contains("forced"));
    EXPECT_EQ(records[1]["result"], "success");
    EXPECT_EQ(records[1]["forced"], true);
    EXPECT_EQ(records[2]["result"], "refused");
}

// The loaded file's SHA-256 (shortened, whole in its tooltip and for Copy) and what its signature
// says; a refused signature is a question of its own (Yes/No, No the default) naming why: No
// sends nothing and is recorded, Yes sends it as forced.
TEST_F(UpdaterDlgTest, ShowsSha256AndSignatureAndAsksAboutARefusedSignature) {
    auto* copy = qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDC_COPY_SHA256));
    EXPECT_FALSE(copy->isEnabled()) << "nothing to copy before a load";
    m_dlg->GetRun().SetKeyRing(test::TableKeys());
    test::SignatureCase missing;
    missing.Hex = "signed.hex";  // laid out without its signature
    const QString file = QString::fromStdString(missing.Lay(m_dir, "signed"));
    CBoxWatcher watcher;
    Open(file);
    const std::string sha256 = m_dlg->GetRun().GetFileSha256();
    ASSERT_EQ(sha256.size(), 64u);
    EXPECT_EQ(Text(IDC_SHA256), QString::fromStdString(sha256.substr(0, 16)) + QChar(0x2026));
    EXPECT_EQ(m_dlg->GetDlgItem(IDC_SHA256)->toolTip(), QString::fromStdString(sha256));
    EXPECT_EQ(Text(IDC_SIGNATURE), QStringLiteral("Signature: no signature"));
    ASSERT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(sha256));

    watcher.m_answer = QStringLiteral("No");
    ASSERT_TRUE(Download(watcher, 1));
    const test::SSeenBox question = watcher.m_seen[0];
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(question.defaultButton, QStringLiteral("No"));
    EXPECT_TRUE(question.text.startsWith(file + QStringLiteral(" is not signed")))
        << question.text.toStdString();
    EXPECT_NE(question.text.indexOf(QStringLiteral("no signature")), -1);
    EXPECT_EQ(m_platform.WriteAttempts(), 0);

    watcher.m_answer = QStringLiteral("Yes");
    ASSERT_TRUE(Download(watcher, 3));
    EXPECT_EQ(watcher.m_seen[1].text, question.text);
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"], "refused");
    EXPECT_EQ(records[0]["signature"], "no signature");
    EXPECT_EQ(records[1]["result"], "success");
    EXPECT_EQ(records[1]["forced"], true);
}

// A file rewritten after its load is loaded again at Download and shown (checksum, findings),
// and nothing is sent; the next Download sends the new image.
TEST_F(UpdaterDlgTest, AFileRewrittenSinceItsLoadIsShownAgainBeforeItIsSent) {
    CBoxWatcher watcher([this] { return Text(IDC_CHECKSUM); });
    const QString file = Hex("a.hex", test::SAMPLE_HEX);
    Open(file);
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));

    Hex("a.hex", ":0100000055AB\n");  // rebuilt, now with a finding
    ASSERT_TRUE(Download(watcher, 1));
    EXPECT_EQ(watcher.m_seen[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(watcher.m_seen[0].text.startsWith(file + QStringLiteral(" was loaded")))
        << watcher.m_seen[0].text.toStdString();
    EXPECT_EQ(watcher.m_seen[0].snapshot, QStringLiteral("BF56")) << "the new checksum first";
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("BF56"));
    EXPECT_EQ(m_platform.WriteAttempts(), 0) << "nothing sent";

    watcher.m_answer = QStringLiteral("Yes");
    ASSERT_TRUE(Download(watcher, 3));
    EXPECT_TRUE(watcher.m_seen[1].text.endsWith(QStringLiteral("Send it anyway?")));
    EXPECT_EQ(watcher.m_seen[2].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
    const auto written = m_platform.Written();
    ASSERT_EQ(written.size(), 1u + 2048);
    EXPECT_EQ(written[1][1], 0x55) << "the first data report carries the new first byte";
}

// The program names itself Bravik for the desktop; its boxes keep the executable's name.
TEST_F(UpdaterDlgTest, ApplicationIsNamedBravikAndBoxesKeepTheFileName) {
    NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Bravik"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.bravik.Bravik"))
        << "the installed desktop entry";
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(BRAVIK_PROJECT_VERSION));
    EXPECT_EQ(AppName(), QStringLiteral("ui_updater_dlg_test"));
}

TEST(FileChooserFilters, PairsBecomeNameFilters) {
    EXPECT_EQ(NameFilters(QString::fromLatin1(HEX_FILTER)),
              (QStringList{QStringLiteral("Firmware Update File (*.hex)"),
                           QStringLiteral("All files (*)")}));
    EXPECT_EQ(NameFilters(QStringLiteral("Raw|*.bin||")),
              QStringList{QStringLiteral("Raw (*.bin)")});
}

TEST_F(UpdaterDlgTest, ExitEndsTheDialogWhenNoRunIsActive) {
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDCANCEL))->click();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
}

// While the transfer is held in its pauses: Esc, the close button, Exit, a second Download and
// the file commands are all refused; the About box still opens.
TEST_F(UpdaterDlgTest, DuringARunCloseAndCommandsAreRefused) {
    const QString file = Hex("a.hex", test::SAMPLE_HEX);
    Open(file);
    std::atomic<bool> inTransfer{false}, release{false};
    m_pause.m_onPause = [&] {
        inTransfer = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    CBoxWatcher watcher;
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDOK))->click();
    ASSERT_TRUE(test::WaitUntil([&] { return inTransfer.load(); }));
    EXPECT_TRUE(m_dlg->IsRunActive());

    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->close());
    m_dlg->reject();
    m_dlg->OnCancel();
    EXPECT_TRUE(m_dlg->isVisible());

    m_dlg->OnOK();
    m_chooser->m_answers.push_back(Hex("b.hex", ":0100000000FF\n:00000001FF\n"));
    m_dlg->OnOpenFile();
    m_dlg->OnOpenHexFile();
    m_dlg->OnSaveAs();
    EXPECT_EQ(m_chooser->m_requests.size(), 1u) << "no chooser while a run is active";
    EXPECT_EQ(Text(IDC_CHECKSUM), QStringLiteral("ACD2"));

    m_dlg->OnSysCommand(IDM_ABOUTBOX);
    ASSERT_EQ(watcher.m_seen.size(), 1u);
    EXPECT_EQ(watcher.m_seen[0].className, QStringLiteral("bravik::CAboutDlg"));

    release = true;
    ASSERT_TRUE(test::WaitUntil([&] { return !m_dlg->IsRunActive(); }));
    ASSERT_EQ(watcher.m_seen.size(), 2u) << "exactly one run";
    EXPECT_EQ(watcher.m_seen[1].text.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Download successful!"));
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    EXPECT_TRUE(m_dlg->isVisible());

    // Afterwards the window closes as usual.
    EXPECT_TRUE(m_dlg->close());
}

}  // namespace
}  // namespace bravik
