#pragma once

class QString;
class QWidget;

// What a screen reader reads for a control (empty: what the control shows,
// its text or its label) and the tool tip that tells what it does.
void nameControl(QWidget *control, const QString &name, const QString &tip);
