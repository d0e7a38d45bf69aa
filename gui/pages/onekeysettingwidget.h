#pragma once

#include <QByteArray>
#include <QWidget>

class QLabel;
class QFrame;
class TextButton;

// The settings dialog's maintenance page: each button starts one function of
// the TV's maintenance service (diagnosis, speed-up, factory reset, remote
// assistance on and off) by sending a fixed argument list for an Android
// activity. Factory reset asks first; the rest go at once.
class OnekeySettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OnekeySettingWidget(QWidget *parent = nullptr);

    // The command strings, as the TV's maintenance service reads them.
    static QByteArray healthCommand();
    static QByteArray speedCommand();
    static QByteArray resetCommand();
    static QByteArray assistOnCommand();
    static QByteArray assistOffCommand();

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
};
