#pragma once

#include <QColor>
#include <QWidget>

// The spinning busy indicator: twelve capsules around a centre, fading
// behind the leading one, turning 30 degrees every 40 ms. A frameless,
// translucent, application-modal 100 x 100 window centred over its parent;
// Escape stops and hides it.
class ProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimated() const { return m_timerId != -1; }
    int angle() const { return m_angle; }
    int delay() const { return m_delay; }
    QColor color() const { return m_color; }

    // The capsule width as a fraction of its height for a spinner of side s:
    // slimmer capsules on larger spinners.
    static qreal capsuleFactor(int side) { return side < 33 ? 0.35 : 0.3; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};
