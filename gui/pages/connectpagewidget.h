#pragma once

#include <QStringList>
#include <QWidget>

class QTimer;
class TvSession;
class TvlistDialog;
class UdpConnection;

namespace Ui {
class ConnectPageWidget;
}

// The first page: finds TVs through the session's discovery (scans every
// 500 ms until one answers, then every 5 s), shows them in the chooser,
// repeats the bind until the chosen TV connects back, and shows the link
// state on its one button.
class ConnectPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectPageWidget(TvSession *session, QWidget *parent = nullptr);
    ~ConnectPageWidget() override;

    UdpConnection *discovery() const { return m_discovery; }
    TvlistDialog *chooser() const { return m_chooser; }
    QTimer *repeatBindTimer() const { return m_repeatBindTimer; }
    QString buttonText() const;
    // The note about files sent from outside the window, empty when hidden.
    QString noticeText() const;

signals:
    // The user dropped the files that wait for a TV.
    void cancelSends();
    void unBindCurrDevice();
    void deviceBinded();
    void updatePCSreenCaptureTVList(QStringList list);

public slots:
    void onConnStatusChanged(bool conn);
    void startConnTimer(QString entry);
    void stopConnTimer(bool connected);
    void on_connDeviceBtn_clicked();
    void closeDeviceListDialog();
    void sendBeacon();
    void startScan();
    void sendScan();
    void updateTvList(QStringList list);
    // Files wait for a TV: the note names them and offers to drop them.
    void showWaiting(const QStringList &files);
    // The waiting files changed; the note follows while it speaks of waiting.
    void onWaitingChanged(const QStringList &files);
    // A file went to the TV: said for a few seconds.
    void showSent(const QString &path, const QString &tvName);

private:
    Ui::ConnectPageWidget *ui;
    TvSession *m_session;
    UdpConnection *m_discovery;
    TvlistDialog *m_chooser;
    QTimer *m_repeatBindTimer;
    bool m_firstScan = false;
    QTimer *m_noticeTimer;
    bool m_noticeWaits = false;
};
