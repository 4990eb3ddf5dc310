// CAboutDlg: the About box laid out from template 100 in dialog units of its 9-point font.
#include "ui/qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/qt/dialog_units.h"
#include "ui/qt/shown_text.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/texts.h"

namespace bravik {

CAboutDlg::CAboutDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("CAboutDlg"));
    QFont font(QString::fromLatin1(DIALOG_FONT_FACE));
    font.setPointSize(9);
    setFont(font);
    const CDialogUnits units(font);
    setWindowTitle(QString::fromLatin1(ABOUT_CAPTION));
    setFixedSize(units.Size(235, 55));

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    icon->setPixmap(AppIcon().pixmap(iconSize, iconSize));
    // The control takes the icon's size, its top left corner at the template's point.
    icon->setGeometry(QRect(units.Rect(11, 17, 20, 20).topLeft(), QSize(iconSize, iconSize)));

    auto* name = new QLabel(QString::fromLatin1(ABOUT_NAME), this);
    name->setTextFormat(Qt::PlainText);  // an ampersand shows as itself
    name->setGeometry(units.Rect(40, 10, 119, 8));

    auto* notice = new QLabel(QString::fromLatin1(ABOUT_RIGHTS_NOTICE), this);
    notice->setTextFormat(Qt::PlainText);
    notice->setGeometry(units.Rect(40, 25, 119, 8));

    auto* version = new QLabel(QString::fromLatin1(ABOUT_VERSION), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(units.Rect(40, 40, 119, 8));

    auto* ok = new QPushButton(ShownText(OK_TEXT), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(units.Rect(178, 7, 50, 14));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace bravik
