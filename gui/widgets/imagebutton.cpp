#include "gui/widgets/imagebutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

ImageButton::ImageButton(QWidget *parent) : QPushButton(parent)
{
    for (QColor &c : m_background)
        c = QColor(0, 0, 0);
}

void ImageButton::setImages(const QString &normal, const QString &hover, const QString &pressed)
{
    m_images[Normal] = normal;
    m_images[Hover] = hover;
    m_images[Pressed] = pressed;
    if (m_state == Plain)
        setPaintState(Normal);
    update();
}

void ImageButton::setBackgroundColors(const QColor &normal, const QColor &hover,
                                      const QColor &pressed)
{
    m_background[Normal] = normal;
    m_background[Hover] = hover;
    m_background[Pressed] = pressed;
    if (m_state == Plain)
        setPaintState(Normal);
    update();
}

void ImageButton::setPaintState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void ImageButton::enterEvent(QEvent *event)
{
    if (m_state != Plain)
        setPaintState(Hover);
    QPushButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent *event)
{
    if (m_state != Plain)
        setPaintState(Normal);
    QPushButton::leaveEvent(event);
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (m_state != Plain && event->button() == Qt::LeftButton)
        setPaintState(Pressed);
    QPushButton::mousePressEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_state != Plain && event->button() == Qt::LeftButton)
        setPaintState(Hover);
    QPushButton::mouseReleaseEvent(event);
}

void ImageButton::fillBackground(QPainter &painter, int state)
{
    const QColor color = m_background[state];
    if (color.rgb() != qRgb(0, 0, 0))
        painter.fillRect(rect(), color);
}

void ImageButton::drawStretchedImage(QPainter &painter, int state)
{
    // QPixmap keeps what it loaded by file name in QPixmapCache.
    const QPixmap pixmap(m_images[state]);
    if (!pixmap.isNull())
        painter.drawPixmap(rect(), pixmap);
}

void ImageButton::paintEvent(QPaintEvent *event)
{
    if (m_state == Plain) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    fillBackground(painter, m_state);
    drawStretchedImage(painter, m_state);
}
