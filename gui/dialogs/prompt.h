#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

class QWidget;

// The questions, notices and file choosers the pages put to the user. Pages
// ask through a Prompt instead of calling QMessageBox or QFileDialog
// themselves, so a test hands them one that answers at once and records what
// was asked. (Files to open are chosen through a FileChooser.)
class Prompt : public QObject
{
    Q_OBJECT
public:
    explicit Prompt(QObject *parent = nullptr);

    // Yes and No; true for Yes. defaultButton is the one Enter presses
    // (NoButton: none).
    virtual bool question(QWidget *parent, const QString &title, const QString &text,
                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    virtual void about(QWidget *parent, const QString &title, const QString &text);
    // A box that does not wait for the user: a window of its own, deleted
    // when closed, closing itself after closeAfterMs (0: only when the user
    // closes it). closeText renames its one button (empty: the usual "OK").
    // The box, or null when none was shown.
    virtual QMessageBox *notice(QMessageBox::Icon icon, const QString &title, const QString &text,
                                const QString &closeText = QString(), int closeAfterMs = 0);
    // A folder, or an empty text when the user cancelled.
    virtual QString existingDirectory(QWidget *parent, const QString &title, const QString &start);
    // A file to write, or an empty text when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &start,
                                 const QString &filter);
};
