/*
 * Plain state paints like SwitchButton; other states paint outlined through paintSwitch(true).
 */
#include "gui/widgets/borderswitchbutton.h"

BorderSwitchButton::BorderSwitchButton(QWidget *parent) : SwitchButton(parent) {}

void BorderSwitchButton::paintEvent(QPaintEvent *event)
{
    if (m_state == Plain) {
        SwitchButton::paintEvent(event);
        return;
    }
    paintSwitch(true);
}
