/*
 * Shows a busy spinner as a window of its own: a timer turns the angle 30 degrees a tick, and
 * paintEvent draws twelve capsules rotated from that angle with fading alpha. startAnimation and
 * stopAnimation share the one timer id; while stopped nothing is painted.
 */
#include "gui/widgets/progressindicator.h"

#include <QKeyEvent>
#include <QPainter>

ProgressIndicator::ProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 100, 100);
    if (parent) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        // A parent centred at global (500, 300) puts the 100 x 100 window's top left at (450,
        // 250).
        move(centre - QPoint(width() / 2, height() / 2));
    }
    startAnimation();
}

void ProgressIndicator::startAnimation()
{
    m_angle = 0;
    // A second start only rewinds the angle; it adds no timer.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay);
}

void ProgressIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
}

void ProgressIndicator::timerEvent(QTimerEvent *)
{
    // Twelve ticks make a turn: 480 ms at the 40 ms delay.
    m_angle = (m_angle + 30) % 360;
    update();
}

void ProgressIndicator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        stopAnimation();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!m_displayedWhenStopped && !isAnimated())
        return;
    const int side = qMin(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // For side 100: outer radius 49, inner 19, capsules 30 high and int(30 * 0.3) = 9 wide.
    const int outerRadius = (side - 1) / 2;
    const int innerRadius = int(outerRadius * 0.4);
    const int capsuleHeight = outerRadius - innerRadius;
    const int capsuleWidth = int(capsuleHeight * capsuleFactor(side));
    const qreal capsuleRadius = capsuleWidth / 2.0;

    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Capsule 0 at m_angle is opaque; each one 30 degrees further back loses a twelfth.
        color.setAlphaF(1.0 - i / 12.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(QRectF(-capsuleWidth / 2.0, -(innerRadius + capsuleHeight), capsuleWidth,
                                 capsuleHeight),
                          capsuleRadius, capsuleRadius);
        p.restore();
    }
}
