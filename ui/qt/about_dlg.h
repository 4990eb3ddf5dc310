// CAboutDlg: the About box (template 100): the icon, "Bravik", a rights notice, OK.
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

inline constexpr const char* ABOUT_RIGHTS_NOTICE = "Copyright (C) 2026 Bravik";

}  // namespace bravik
