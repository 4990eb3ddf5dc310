// CAboutDlg: the About box (template 100): the icon, "Bravik", a rights notice, the version, OK.
#pragma once

#include <QDialog>

namespace bravik {

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    // Modal to `owner` (the main dialog) when run with exec(); OK, Enter, Esc and the close
    // button end it.
    explicit CAboutDlg(QWidget* owner = nullptr);
};

}  // namespace bravik
