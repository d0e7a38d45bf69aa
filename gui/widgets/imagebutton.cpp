/*
 * Paints a push button from a picture and a fill colour per state once setImages or
 * setBackgroundColors has been called, and uses QPushButton's own painting before that. The
 * pointer handlers move the state between normal, hover and pressed and repaint only on a change.
 * paintEvent fills, draws the stretched picture, then the focus ring, so the ring lies on top.
 */
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

ImageButton::ImageButton(QWidget *parent) : QPushButton(parent)
{
    // Black in every slot means no fill until setBackgroundColors says otherwise (see
    // fillBackground).
    for (QColor &c : m_background)
        c = QColor(0, 0, 0);
    // Reached with Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
}

void ImageButton::describe(const QString &name, const QString &tip)
{
    nameControl(this, name, tip);
}

void ImageButton::setFocusRing(const QColor &color, bool round)
{
    m_focusColor = color;
    m_focusRound = round;
    update();
}

void ImageButton::drawFocusRing(QPainter &painter, const QColor &color, qreal inset)
{
    if (!hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour, the default argument, picks the one set by setFocusRing.
    painter.setPen(QPen(color.isValid() ? color : m_focusColor, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on the ring, so with the default inset of 1 it covers pixels 0 to 2
    // from each edge and is not clipped.
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_focusRound)
        painter.drawEllipse(ring);
    else
        painter.drawRoundedRect(ring, 4, 4);
    painter.restore();
}

void ImageButton::setImages(const QString &normal, const QString &hover, const QString &pressed)
{
    m_images[Normal] = normal;
    m_images[Hover] = hover;
    m_images[Pressed] = pressed;
    // The first images or colours leave Plain for good; later calls keep the state the pointer
    // gave the button.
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
    // A release goes to Hover; leaveEvent brings Normal once the pointer goes.
    if (m_state != Plain && event->button() == Qt::LeftButton)
        setPaintState(Hover);
    QPushButton::mouseReleaseEvent(event);
}

void ImageButton::fillBackground(QPainter &painter, int state)
{
    const QColor color = m_background[state];
    // rgb() drops alpha, so any black, even a transparent one, means no fill.
    if (color.rgb() != qRgb(0, 0, 0))
        painter.fillRect(rect(), color);
}

void ImageButton::drawStretchedImage(QPainter &painter, int state)
{
    const QPixmap pixmap = hiDpiPixmap(m_images[state]);
    // Drawn into the whole button rect, so a picture of another aspect ratio is stretched.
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
    drawFocusRing(painter);
}
