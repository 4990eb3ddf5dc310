// The application's name and the operator message boxes of the Qt window.
#include "ui/qt/app_name.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace bravik {

QString AppName() {
    // Not QCoreApplication::applicationName(): a program may set that; the title follows the file.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void ShowMessageBox(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, AppName(), text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace bravik
