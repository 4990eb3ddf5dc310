// The application's name and the operator message boxes of the Qt window.
#include "ui/qt/app_name.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>

#include "ui/qt/shown_text.h"
#include "ui/texts.h"

namespace bravik {

QString AppName() {
    // Not QCoreApplication::applicationName(): a program may set that; the title follows the file.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void NameApplication() {
    // Not setApplicationDisplayName: the toolkit would append it to every window title.
    QCoreApplication::setApplicationName(QString::fromLatin1(APP_DISPLAY_NAME));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BRAVIK_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(APP_DESKTOP_NAME));
}

void ShowMessageBox(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, AppName(), text, QMessageBox::Ok, owner);
    box.button(QMessageBox::Ok)->setText(ShownText(OK_TEXT));
    box.exec();
}

bool AskYesNoBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, AppName(), text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // Qt's own texts of the buttons would need its translations loaded: ours say the same.
    box.button(QMessageBox::Yes)->setText(ShownText(YES_TEXT));
    box.button(QMessageBox::No)->setText(ShownText(NO_TEXT));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace bravik
