#pragma once

#include "gui/widgets/textbutton.h"

// One half of a two-way selector: a flat text button that, once pressed,
// stays selected (state 3, the pressed colours) until code releases it.
// Pairs are made by connecting each one's clicked() to the other one's
// releaseButton().
class SwitchButton : public TextButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    bool isSelected() const { return m_state == Pressed; }

public slots:
    void releaseButton();
    void pressButton();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Fills the button and draws its text; withBorder adds the outline.
    void paintSwitch(bool withBorder);
};
