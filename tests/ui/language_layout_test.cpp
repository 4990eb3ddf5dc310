// The windows in every language of the catalogue, offscreen: no label, button or column heading
// shows less than its text, and what they show is the language's. With
// BRAVIK_LANGUAGE_SCREENSHOTS=<folder> each window is also saved there as <window>-<language>.png.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>

#include "flash/texts.h"
#include "i18n/translate.h"
#include "support/fake_hid_platform.h"
#include "support/isolated_flash_log.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"
#include "ui/qt/station_window.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/qt_test_support.h"
#include "ui/run_support.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

BRAVIK_ISOLATE_FLASH_LOG();

// What a control shows of a text with mnemonics: "&Open" shows "Open", "&&" one "&".
QString WithoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Each shown control whose text is wider than the room it has, as "text: needs N px, has M".
QStringList Clipped(const QWidget& window) {
    QStringList clipped;
    auto check = [&](const QString& text, const QFontMetrics& metrics, int room) {
        const int needed = metrics.horizontalAdvance(text);
        if (needed > room)
            clipped << QStringLiteral("%1: needs %2 px, has %3").arg(text).arg(needed).arg(room);
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap() || label->text().isEmpty()) continue;  // it wraps, never clips
            const QString text = label->buddy() ? WithoutMnemonics(label->text()) : label->text();
            check(text, label->fontMetrics(), label->contentsRect().width());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            check(WithoutMnemonics(button->text()), button->fontMetrics(), contents.width());
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            const QHeaderView* header = table->horizontalHeader();
            for (int i = 0; i < table->columnCount(); ++i) {
                // A heading's room: its section less the style's margins on both sides.
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
                check(table->horizontalHeaderItem(i)->text(), header->fontMetrics(),
                      header->sectionSize(i) - 2 * margin);
            }
        }
    }
    return clipped;
}

void SaveScreenshot(QWidget& window, const std::string& name) {
    const QString folder = qEnvironmentVariable("BRAVIK_LANGUAGE_SCREENSHOTS");
    if (folder.isEmpty()) return;
    window.grab().save(folder + QStringLiteral("/%1.png").arg(QString::fromStdString(name)));
}

class LanguageLayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    LanguageLayoutTest() {
        test::App();
        i18n::SetCurrentLanguage(GetParam());
    }
    ~LanguageLayoutTest() override { i18n::SetCurrentLanguage("en"); }
    std::string Name(const char* window) const { return std::string(window) + "-" + GetParam(); }
};

TEST_P(LanguageLayoutTest, MainWindowFits) {
    test::CFakeHidPlatform platform{test::OneTarget()};
    test::CInstantPause pause;
    test::TempDir dir;
    auto chooser = std::make_unique<test::CScriptedChooser>();
    // A file loaded: its checksum, SHA-256 and signature line are measured too.
    chooser->m_answers.push_back(
        QString::fromStdString(dir.Write("firmware.hex", test::SAMPLE_HEX)));
    CZR417UpdaterDlg dlg(nullptr, std::move(chooser), platform, pause);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.OnOpenFile();
    EXPECT_EQ(qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK))->text(),
              QString::fromStdString(i18n::Tr(DOWNLOAD_TEXT)));
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_SIGNATURE))->text(),
              QString::fromStdString(
                  FillText(i18n::Tr(SIGNATURE_LINE), {i18n::Tr(SIGNATURE_NOT_CHECKED)})));
    EXPECT_EQ(Clipped(dlg), QStringList());
    SaveScreenshot(dlg, Name("main"));
}

TEST_P(LanguageLayoutTest, StationFits) {
    test::CSimulatedMachine machine;
    const std::string hex = machine.WriteFile("firmware.hex", test::SAMPLE_HEX);
    CStationWindow window;
    window.LoadFile(QString::fromStdString(hex));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QString::fromStdString(i18n::Tr(STATION_CAPTION)));
    // The status line: the presenter's English, shown in the language.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status"))->text(),
              QString::fromStdString(i18n::Tr(STATION_READY)));
    // A line the model fills in English is shown with its words translated inside it too.
    const QString signature = window.findChild<QLabel*>(QStringLiteral("signature"))->text();
    const std::string notChecked = i18n::Tr(SIGNATURE_NOT_CHECKED);
    EXPECT_EQ(signature, QString::fromStdString(FillText(i18n::Tr(SIGNATURE_LINE), {notChecked})));
    EXPECT_EQ(notChecked == SIGNATURE_NOT_CHECKED, std::string(GetParam()) == "en");
    EXPECT_EQ(Clipped(window), QStringList());
    SaveScreenshot(window, Name("station"));
}

// English first: the check must hold for the windows as they have always been.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageLayoutTest, ::testing::Values("en", "de", "zh_CN"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace bravik
