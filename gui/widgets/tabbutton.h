#pragma once

#include "gui/widgets/imagebutton.h"

// A tab of the main window: background and icon by state, the text centred
// in the lower half. A selected tab keeps its pressed look whatever the pointer does.
class TabButton : public ImageButton
{
    Q_OBJECT
public:
    explicit TabButton(QWidget *parent = nullptr);

    void setTextSize(int pixels);
    void setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The state whose colours and image are drawn now.
    int shownState() const { return m_selected ? int(Pressed) : m_state; }
    QColor textColor(int state) const { return m_textColors[qBound(0, state, 3)]; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_textSize = 14;
    QColor m_textColors[4];
    bool m_selected = false;
};
