#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class Prompt;
class QLabel;
class QFrame;
class TextButton;

// The settings dialog's maintenance page: each button starts one function of
// the TV's maintenance service (diagnosis, speed-up, factory reset, remote
// assistance on and off) by sending its command text (OneKeyService). Factory
// reset asks first; the rest go at once.
class OnekeySettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OnekeySettingWidget(QWidget *parent = nullptr);

    // The question goes to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt) { m_prompt = prompt; }
    // why the bound TV has no one-key maintenance, shown in place of the
    // buttons' effect; empty: the buttons work.
    void setUnavailable(const QString &why);
    QString unavailableText() const;

signals:
    void sendFastCmdToTv(QByteArray cmd);

public slots:
    void on_healthButton_clicked();
    void on_speedButton_clicked();
    void on_initButton_clicked();
    void on_debugButton_clicked();
    void on_debugButton_2_clicked();

private:
    TextButton *addButton(const char *name, const QString &text, int x, int y);
    QLabel *addLabel(const char *name, const QString &text, int y);
    QFrame *addLine(const char *name, int y);

    Prompt *m_prompt;
    QLabel *m_note;
    QList<TextButton *> m_buttons;
};
