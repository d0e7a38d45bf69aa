/*
 * Records the pointer on press. Once the drag has begun, each move shifts the window by the
 * pointer's offset. Release applies the last offset and resets.
 */
#include "gui/widgets/windowdragger.h"

#include <QWidget>

void WindowDragger::press(const QPoint &globalPos)
{
    m_lastPos = globalPos;
    m_dragging = false;
}

void WindowDragger::move(QWidget *window, const QPoint &globalPos)
{
    // Release resets the position to (0,0), so an x of zero is read as no press yet.
    if (m_lastPos.x() == 0)
        return;
    const QPoint offset = globalPos - m_lastPos;
    if (!m_dragging && qAbs(offset.x()) <= Threshold && qAbs(offset.y()) <= Threshold)
        return;
    m_dragging = true;
    m_lastPos = globalPos;
    window->move(window->pos() + offset);
}

void WindowDragger::release(QWidget *window, const QPoint &globalPos)
{
    if (!m_dragging)
        return;
    window->move(window->pos() + globalPos - m_lastPos);
    m_dragging = false;
    m_lastPos = QPoint(0, 0);
}
