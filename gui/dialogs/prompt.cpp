#include "gui/dialogs/prompt.h"

#include <QFileDialog>
#include <QMessageBox>

Prompt::Prompt(QObject *parent) : QObject(parent) {}

bool Prompt::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

void Prompt::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void Prompt::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

QString Prompt::existingDirectory(QWidget *parent, const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString Prompt::saveFileName(QWidget *parent, const QString &title, const QString &start,
                             const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, start, filter);
}
