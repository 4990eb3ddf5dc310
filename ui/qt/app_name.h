// The application's name and the operator message boxes of the Qt window.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace bravik {

// The executable's file name without folder and extension ("bravik"): the title of every box.
QString AppName();

// A box owned by `owner` and modal to it, titled AppName(), with `text` and one OK button.
// `icon` is NoIcon for the operator messages and Critical for a failed command. Returns once
// dismissed.
void ShowMessageBox(QWidget* owner, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace bravik
