#pragma once

#include "core/link/firewallprobe.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class TextButton;
class Tv;
class TvSession;
class TvlistDialog;

namespace Ui {
class ConnectPageWidget;
}

// The first page: shows the TVs the session's finder lists in the chooser,
// has the session bind the one the user picks, and shows the link state on
// its one button. Scanning, announcing and repeating the bind are the
// session's.
class ConnectPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectPageWidget(TvSession *session, QWidget *parent = nullptr);
    ~ConnectPageWidget() override;

    TvlistDialog *chooser() const { return m_chooser; }
    QString buttonText() const;
    // The note about files sent from outside the window, empty when hidden.
    QString noticeText() const;
    // What to check when no TV answers: its lines, empty while hidden; the
    // last line says what was found of a firewall, once the probe is done.
    QStringList helpLines() const;
    TextButton *addByAddressButton() const { return m_addByAddress; }
    FirewallProbe *firewallProbe() const { return m_probe; }

signals:
    // The user dropped the files that wait for a TV.
    void cancelSends();
    // The user dropped the TV.
    void unBindCurrDevice();

public slots:
    void onConnStatusChanged(bool conn);
    void on_connDeviceBtn_clicked();
    // The chooser, and a scan at once.
    void openChooser();
    // A TV was chosen (or linked automatically): the chooser closes and the
    // button says the link is on its way.
    void onTvChanged(Tv *tv);
    // Files wait for a TV: the note names them and offers to drop them.
    void showWaiting(const QStringList &files);
    // The waiting files changed; the note follows while it speaks of waiting.
    void onWaitingChanged(const QStringList &files);
    // A file went to the TV: said for a few seconds.
    void showSent(const QString &path, const QString &tvName);

private:
    // A line in the note for a few seconds.
    void showNotice(const QString &text);
    void buildHelp();
    void updateHelp();
    void showFirewall(const FirewallProbe::Finding &finding);

    Ui::ConnectPageWidget *ui;
    TvSession *m_session;
    TvlistDialog *m_chooser;
    QTimer *m_noticeTimer;
    bool m_noticeWaits = false;
    QWidget *m_help = nullptr;
    QList<QLabel *> m_helpLines;
    QLabel *m_firewallLine = nullptr;
    TextButton *m_addByAddress = nullptr;
    FirewallProbe *m_probe;
};
