/*
 * Carries out each Prompt call directly through QMessageBox or QFileDialog. Every method is
 * virtual, so a test subclass can replace them. The question, message and file calls return once
 * the user answers; notice() returns at once with a box that lives on its own.
 */
#include "gui/dialogs/prompt.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

Prompt::Prompt(QObject *parent) : QObject(parent) {}

bool Prompt::question(QWidget *parent, const QString &title, const QString &text,
                      QMessageBox::StandardButton defaultButton)
{
    // Only Yes gives true; No, and closing the box without choosing, give false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 defaultButton) == QMessageBox::Yes;
}

void Prompt::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void Prompt::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

void Prompt::about(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

QMessageBox *Prompt::notice(QMessageBox::Icon icon, const QString &title, const QString &text,
                            const QString &closeText, int closeAfterMs)
{
    // The box has no parent, so it is a window of its own: shown non-modal, and deleted when
    // closed.
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok);
    if (!closeText.isEmpty())
        box->button(QMessageBox::Ok)->setText(closeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // The box is the timer's context, so if the user closes the box first, its deletion cancels
    // the pending close.
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, box, &QWidget::close);
    return box;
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
