#pragma once

#include "gui/dialogs/prompt.h"

#include <QList>
#include <QPair>
#include <QStringList>

// A Prompt for tests: questions take the queued answers in turn (No once the
// queue is empty), choosers return what the test set, and everything asked or
// shown is recorded.
class ScriptedPrompt : public Prompt
{
public:
    struct Asked
    {
        QString kind; // question, warning, information, about, notice, directory, save
        QString title;
        QString text;
    };

    QList<bool> answers;
    QString directory;
    QString saveName;
    QList<Asked> asked;

    bool question(QWidget *, const QString &title, const QString &text,
                  QMessageBox::StandardButton = QMessageBox::NoButton) override
    {
        asked.append({QStringLiteral("question"), title, text});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void warning(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("warning"), title, text});
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("information"), title, text});
    }
    void about(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("about"), title, text});
    }
    // Notices are recorded, not shown.
    QMessageBox *notice(QMessageBox::Icon, const QString &title, const QString &text,
                        const QString &, int) override
    {
        asked.append({QStringLiteral("notice"), title, text});
        return nullptr;
    }
    QString existingDirectory(QWidget *, const QString &title, const QString &start) override
    {
        asked.append({QStringLiteral("directory"), title, start});
        return directory;
    }
    QString saveFileName(QWidget *, const QString &title, const QString &start,
                         const QString &filter) override
    {
        asked.append({QStringLiteral("save"), title, start + QLatin1Char('|') + filter});
        return saveName;
    }

    QStringList texts(const QString &kind) const
    {
        QStringList out;
        for (const Asked &a : asked) {
            if (a.kind == kind)
                out.append(a.text);
        }
        return out;
    }
};
