#pragma once

#include "gui/widgets/switchbutton.h"

// A switch button outlined in the border colour of its state (its background
// colour where the border colour is black, which means none).
class BorderSwitchButton : public SwitchButton
{
    Q_OBJECT
public:
    explicit BorderSwitchButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
