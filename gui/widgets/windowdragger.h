#pragma once

#include <QPoint>

class QWidget;

// Moves a frameless window by mouse: a press remembers the pointer, a move
// starts dragging only once either offset exceeds 20 pixels (so a click with a
// shaky hand moves nothing), then the window follows the pointer.
class WindowDragger
{
public:
    static constexpr int Threshold = 20;

    void press(const QPoint &globalPos);
    void move(QWidget *window, const QPoint &globalPos);
    void release(QWidget *window, const QPoint &globalPos);

    bool isDragging() const { return m_dragging; }

private:
    QPoint m_lastPos;
    bool m_dragging = false;
};
