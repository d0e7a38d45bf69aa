/*
 * Sets the accessible name only when given; the tool tip falls back to the name.
 */
#include "gui/widgets/controlname.h"

#include <QString>
#include <QWidget>

void nameControl(QWidget *control, const QString &name, const QString &tip)
{
    if (!name.isEmpty())
        control->setAccessibleName(name);
    control->setToolTip(tip.isEmpty() ? name : tip);
}
