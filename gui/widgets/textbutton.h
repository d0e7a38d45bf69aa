#pragma once

#include "gui/widgets/imagebutton.h"

// A rounded, outlined text button whose background, border and text colours
// follow the pointer state; a disabled button uses its own muted colours.
class TextButton : public ImageButton
{
    Q_OBJECT
public:
    explicit TextButton(QWidget *parent = nullptr);

    void setTextSize(int pixels, const QColor &normal, const QColor &hover, const QColor &pressed,
                     const QColor &disabled = QColor(0x9F, 0x9F, 0xA1));
    void setBorderColors(const QColor &normal, const QColor &hover, const QColor &pressed);

    QColor borderColor(int state) const { return m_border[qBound(0, state, 3)]; }
    QColor textColor(int state) const { return m_text[qBound(0, state, 3)]; }
    int textSize() const { return m_textSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_textSize = 14;
    // Index 0 holds the disabled colour.
    QColor m_text[4];
    QColor m_border[4];
    QColor m_disabledBackground;
};
