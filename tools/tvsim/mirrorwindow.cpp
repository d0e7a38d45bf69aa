/*
 * Shows the latest picture handed to showPicture, centred at its own aspect ratio on black, or a
 * waiting message before the first one arrives.
 */
#include "mirrorwindow.h"

#include <QPainter>

MirrorWindow::MirrorWindow(const QString &title)
{
    setTitle(title);
    resize(960, 540);
}

void MirrorWindow::showPicture(const QImage &picture)
{
    m_picture = picture;
    // The window stays hidden until the first picture arrives.
    if (!isVisible())
        QRasterWindow::show();
    update();
}

void MirrorWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(QPoint(), size()), Qt::black);
    if (m_picture.isNull()) {
        p.setPen(Qt::gray);
        p.drawText(QRect(QPoint(), size()), Qt::AlignCenter,
                   QStringLiteral("Waiting for a mirrored screen"));
        return;
    }
    // For example, a 1920x1080 picture in a 960x600 window fits as 960x540 and is drawn 30 pixels
    // down from the top.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_picture);
}
