/*
 * A text button that can be latched: pressButton and releaseButton set the state directly, and the
 * pointer handlers leave a latched Pressed alone, so it stays drawn down until released. Painting
 * fills the state's colour, then centred text and the focus ring.
 */
#include "gui/widgets/switchbutton.h"

#include <QMouseEvent>
#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent) : TextButton(parent) {}

void SwitchButton::releaseButton()
{
    // Set without setPaintState, so even a Plain button starts painting as a switch.
    m_state = Normal;
    update();
}

void SwitchButton::pressButton()
{
    m_state = Pressed;
    update();
}

void SwitchButton::enterEvent(QEvent *event)
{
    // These skip the base handlers: ImageButton's would move a latched Pressed to Hover or Normal.
    if (m_state == Normal || m_state == Hover)
        setPaintState(Hover);
    QPushButton::enterEvent(event);
}

void SwitchButton::leaveEvent(QEvent *event)
{
    if (m_state == Normal || m_state == Hover)
        setPaintState(Normal);
    QPushButton::leaveEvent(event);
}

void SwitchButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && (m_state == Normal || m_state == Hover))
        setPaintState(Pressed);
    QPushButton::mousePressEvent(event);
}

void SwitchButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && (m_state == Normal || m_state == Hover))
        setPaintState(Hover);
    // QPushButton emits clicked() when the release lies inside the button.
    QPushButton::mouseReleaseEvent(event);
}

void SwitchButton::paintEvent(QPaintEvent *event)
{
    if (m_state == Plain) {
        QPushButton::paintEvent(event);
        return;
    }
    paintSwitch(false);
}

void SwitchButton::paintSwitch(bool withBorder)
{
    QPainter painter(this);
    const QColor fill = m_background[m_state];
    if (fill.rgb() != qRgb(0, 0, 0))
        painter.fillRect(rect(), fill);
    if (withBorder) {
        const QColor border = borderColor(m_state);
        // A black border colour means the edge takes the fill colour.
        painter.setPen(border.rgb() != qRgb(0, 0, 0) ? border : fill);
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one so the 1 px pen stays inside: a 100 x 30 button gets its edge at x 0 and
        // 99.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QFont f = font();
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(textSize());
    painter.setFont(f);
    painter.setPen(textColor(m_state));
    painter.drawText(rect(), Qt::AlignCenter, text());
    drawFocusRing(painter, textColor(m_state), 3);
}
