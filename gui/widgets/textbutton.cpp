/*
 * Paints a rounded, outlined text button from per-state colour tables. The constructor fills the
 * tables, and each setter replaces entries and repaints. Index Plain holds the colours used while
 * disabled, so painting swaps the pointer state for Plain whenever the widget is disabled.
 */
#include "gui/widgets/textbutton.h"

#include <QPainter>

TextButton::TextButton(QWidget *parent) : ImageButton(parent)
{
    m_background[Normal] = QColor(0xFF, 0xFF, 0xFF);
    m_background[Hover] = QColor(0xF3, 0xA7, 0xA7);
    m_background[Pressed] = QColor(0xFF, 0xFF, 0xFF);
    m_disabledBackground = QColor(0xFF, 0xFF, 0xFF);
    m_border[Plain] = QColor(0xE1, 0xE1, 0xE1);
    m_border[Normal] = QColor(0x9F, 0x9F, 0xA1);
    m_border[Hover] = QColor(0x9F, 0x9F, 0xA1);
    m_border[Pressed] = QColor(0xE8, 0x4F, 0x4F);
    m_text[Plain] = QColor(0x9F, 0x9F, 0xA1);
    m_text[Normal] = QColor(0x31, 0x35, 0x41);
    m_text[Hover] = QColor(0x31, 0x35, 0x41);
    m_text[Pressed] = QColor(0xE8, 0x4F, 0x4F);
    // Starting in Normal means the first paint of an enabled button uses the Normal colours rather
    // than the disabled row.
    m_state = Normal;
    // Text buttons are reached with Tab and by clicks alike, as push buttons are.
    setFocusPolicy(Qt::StrongFocus);
}

void TextButton::setTextSize(int pixels, const QColor &normal, const QColor &hover,
                             const QColor &pressed, const QColor &disabled)
{
    m_textSize = pixels;
    m_text[Normal] = normal;
    m_text[Hover] = hover;
    m_text[Pressed] = pressed;
    // The disabled text colour shares index Plain with the disabled border set in the constructor.
    m_text[Plain] = disabled;
    update();
}

void TextButton::setBorderColors(const QColor &normal, const QColor &hover, const QColor &pressed)
{
    m_border[Normal] = normal;
    m_border[Hover] = hover;
    m_border[Pressed] = pressed;
    update();
}

void TextButton::paintEvent(QPaintEvent *)
{
    const bool enabled = isEnabled();
    const int state = enabled ? m_state : int(Plain);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border[state], 1));
    painter.setBrush(enabled ? m_background[state] : m_disabledBackground);
    // Insetting by half a pixel puts the 1-pixel outline on whole pixels inside the widget,
    // instead of straddling its edge and losing half of it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    QFont f = font();
    // Qt tries these families in order and uses the first one installed.
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(m_textSize);
    painter.setFont(f);
    painter.setPen(m_text[state]);
    painter.drawText(rect(), Qt::AlignCenter, text());
    // In the text's colour, inside the border: seen on red buttons and white ones.
    drawFocusRing(painter, m_text[state], 3);
}
