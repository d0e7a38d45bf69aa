#pragma once

#include <QStandardPaths>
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

// Where a file dialog opens: the remembered folder, else the standard one,
// else the home folder; the first of them that exists. A folder that is gone
// would otherwise turn up as a file name in the dialog.
QString startFolder(const QString &remembered, QStandardPaths::StandardLocation standard);
