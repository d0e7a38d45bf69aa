#pragma once

// Answers the program's own modal boxes while a test runs, without blocking:
// a timer looks for the real QMessageBox (or QFileDialog) among the visible
// top-level widgets, notes what it showed and clicks the chosen button.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class MessageBoxAnswer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton;
    };

    // Every box that opens is answered with answer; a box without that
    // button is closed with its escape button (or its only one).
    explicit MessageBoxAnswer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswer::look);
        m_timer.start(10);
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    const QList<Seen> &seen() const { return m_seen; }
    int count() const { return m_seen.size(); }

private:
    void look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered.append(box);
            Seen seen;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                seen.buttons.append(box->standardButton(b));
            seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                      : QMessageBox::NoButton;
            m_seen.append(seen);
            QAbstractButton *button = box->button(m_answer);
            if (!button)
                button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            if (button)
                button->click();
        }
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
    QList<Seen> m_seen;
};

// Picks folder in the next folder chooser that opens (or cancels it when
// folder is empty).
class FolderChooserAnswer : public QObject
{
public:
    explicit FolderChooserAnswer(const QString &folder) : m_folder(folder)
    {
        connect(&m_timer, &QTimer::timeout, this, &FolderChooserAnswer::look);
        m_timer.start(10);
    }

    QString title() const { return m_title; }
    bool answered() const { return m_answered; }

private:
    void look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *chooser = qobject_cast<QFileDialog *>(w);
            if (!chooser || !chooser->isVisible() || m_answered)
                continue;
            m_answered = true;
            m_title = chooser->windowTitle();
            if (m_folder.isEmpty()) {
                chooser->reject();
            } else {
                // With nothing selected or typed, a folder chooser answers its
                // current folder; selecting by name would race with the
                // chooser's own listing of the folder, which loads later.
                chooser->setDirectory(m_folder);
                QMetaObject::invokeMethod(chooser, "accept");
            }
        }
    }

    QString m_folder;
    QTimer m_timer;
    QString m_title;
    bool m_answered = false;
};
