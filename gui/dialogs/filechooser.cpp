/*
 * Supplies the real open-file chooser and picks where a file dialog starts, trying its candidates
 * in order.
 */
#include "gui/dialogs/filechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

FileChooser openFileDialog()
{
    return
        [](QWidget *parent, const QString &caption, const QString &folder, const QString &filter) {
            return QFileDialog::getOpenFileName(parent, caption, folder, filter);
        };
}

QString startFolder(const QString &remembered, QStandardPaths::StandardLocation standard)
{
    // An empty remembered folder, or one that is no longer a directory, falls through to the
    // standard location and then to home.
    for (const QString &folder : {remembered, QStandardPaths::writableLocation(standard)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}
