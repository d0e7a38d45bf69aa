#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks the user for one file to open: (parent, caption, start folder, filter)
// gives the chosen path, or an empty one when the user cancelled. Pages open
// the system's file dialog through it; tests answer it without a dialog.
using FileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                          const QString &folder, const QString &filter)>;

// QFileDialog::getOpenFileName with no preselected filter and default options.
FileChooser openFileDialog();
