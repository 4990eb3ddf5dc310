// Dialog units to pixels, measured from a dialog's font.
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>

namespace bravik {
namespace {

int MulDiv(int number, int numerator, int denominator) {
    const long long product = static_cast<long long>(number) * numerator;
    return static_cast<int>((product >= 0 ? product + denominator / 2 : product - denominator / 2) /
                            denominator);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    m_cx = (letters / 26 + 1) / 2;
    m_cy = metrics.height();
}

QRect CDialogUnits::Rect(int left, int top, int width, int height) const {
    const int x = MulDiv(left, m_cx, 4), y = MulDiv(top, m_cy, 8);
    // Right and bottom edges are converted as points, so neighbouring controls keep their gaps.
    return QRect(x, y, MulDiv(left + width, m_cx, 4) - x, MulDiv(top + height, m_cy, 8) - y);
}

QSize CDialogUnits::Size(int width, int height) const {
    return QSize(MulDiv(width, m_cx, 4), MulDiv(height, m_cy, 8));
}

}  // namespace bravik
