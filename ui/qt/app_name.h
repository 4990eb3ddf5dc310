// The application's name and the operator message boxes of the Qt window.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace bravik {

// The executable's file name without folder and extension ("bravik"): the title of every box.
QString AppName();

// Names the program for the desktop, once the application object exists and before the first
// window: the window class (application name) "Bravik", the desktop entry "bravik", and the
// version. The boxes keep AppName() as their title.
void NameApplication();

// A box owned by `owner` and modal to it, titled AppName(), with `text` and one OK button.
// `icon` is NoIcon for the operator messages, Warning for a file's findings and Critical for a
// failed command. Returns once dismissed.
void ShowMessageBox(QWidget* owner, const QString& text,
                    QMessageBox::Icon icon = QMessageBox::NoIcon);

// A question box owned by `owner` and modal to it, titled AppName(), with `text`, a warning icon,
// and Yes and No with No the default (Enter) and the escape (Esc, closing). True only for Yes.
bool AskYesNoBox(QWidget* owner, const QString& text);

}  // namespace bravik
