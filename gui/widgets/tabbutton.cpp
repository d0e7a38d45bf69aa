/*
 * Paints a tab button. The Plain state hands painting to ImageButton. Any other state draws the
 * background, image and text colour of shownState, so a selected tab always looks pressed. The
 * setters store their value and call update(), so a change shows at the next paint.
 */
#include "gui/widgets/tabbutton.h"
#include "gui/widgets/hidpipixmap.h"

#include <QPainter>
#include <QPixmap>

TabButton::TabButton(QWidget *parent) : ImageButton(parent)
{
    for (QColor &c : m_textColors)
        c = Qt::white;
}

void TabButton::setTextSize(int pixels)
{
    m_textSize = pixels;
    update();
}

void TabButton::setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed)
{
    m_textColors[Normal] = normal;
    m_textColors[Hover] = hover;
    m_textColors[Pressed] = pressed;
    update();
}

void TabButton::setSelected(bool selected)
{
    // Returning early when nothing changes spares a repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void TabButton::paintEvent(QPaintEvent *event)
{
    if (m_state == Plain) {
        ImageButton::paintEvent(event);
        return;
    }
    const int state = shownState();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    fillBackground(painter, state);

    // The icon sits centred above the middle, at its own size (scaled down
    // when the button is smaller than the image).
    const QPixmap icon = hiDpiPixmap(m_images[state]);
    if (!icon.isNull()) {
        const int h = height() / 2;
        QSize size = icon.size() / icon.devicePixelRatio();
        // Example: height 80 gives h 40. A 48×48 icon is taller than 34, so it shrinks to 34×34
        // and sits with its bottom at 44 and its top at 10.
        if (size.height() > h - 6 || size.width() > width())
            size.scale(width(), h - 6, Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, h + 4 - size.height()), size);
        painter.drawPixmap(target, icon);
    }

    QFont f = font();
    f.setPixelSize(m_textSize);
    painter.setFont(f);
    painter.setPen(m_textColors[state]);
    // The text starts 10 pixels below the middle, which is 6 pixels below the icon's bottom.
    const QRect textRect(0, height() / 2 + 10, width(), height() / 2 - 10);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
    drawFocusRing(painter);
}
