#include "gui/dialogs/filechooser.h"

#include <QFileDialog>

FileChooser openFileDialog()
{
    return
        [](QWidget *parent, const QString &caption, const QString &folder, const QString &filter) {
            return QFileDialog::getOpenFileName(parent, caption, folder, filter);
        };
}
