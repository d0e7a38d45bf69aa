/*
 * Paints one row of a type list as a filled strip with its text. The fill is picked from
 * m_background by state, and a highlighted row gets a red bar on its left edge.
 */
#include "gui/widgets/apptypelistitem.h"

#include <QPainter>

AppTypeListItem::AppTypeListItem(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    m_background[Normal] = QColor(0xF2, 0xF2, 0xF2);
    // Hover has the same colour as Normal.
    m_background[Hover] = QColor(0xF2, 0xF2, 0xF2);
    m_background[Highlighted] = QColor(0xFC, 0xFC, 0xFC);
}

void AppTypeListItem::setHighlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    // Only setHighlighted changes the state, so it is always Normal or Highlighted.
    m_state = on ? Highlighted : Normal;
    update();
}

void AppTypeListItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_highlighted ? m_background[Highlighted] : m_background[m_state]);

    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);

    if (m_highlighted)
        painter.fillRect(QRect(0, 0, 4, height()), QColor(0xE8, 0x4F, 0x4F));
}
