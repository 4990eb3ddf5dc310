// Dialog units to pixels, measured from a dialog's font as the Windows dialog manager does.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace bravik {

class CDialogUnits {
public:
    // Horizontal base unit: the average width of the 52 Latin letters, rounded; vertical: the
    // font's character height (ascent + descent).
    explicit CDialogUnits(const QFont& font);
    int BaseX() const { return m_cx; }
    int BaseY() const { return m_cy; }
    // x units * BaseX / 4 and y units * BaseY / 8, each rounded to the nearest pixel.
    QRect Rect(int left, int top, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int m_cx;
    int m_cy;
};

}  // namespace bravik
