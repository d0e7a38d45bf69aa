#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The questions and file choosers the pages put to the user. Pages ask
// through a Prompt instead of calling QMessageBox or QFileDialog themselves,
// so a test hands them one that answers at once and records what was asked.
class Prompt : public QObject
{
    Q_OBJECT
public:
    explicit Prompt(QObject *parent = nullptr);

    // Yes and No, no default button; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    // A folder, or an empty text when the user cancelled.
    virtual QString existingDirectory(QWidget *parent, const QString &title, const QString &start);
    // A file to write, or an empty text when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &start,
                                 const QString &filter);
};
