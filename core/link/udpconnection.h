#pragma once

#include "core/link/tventry.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

class QTimer;
class QUdpSocket;

// LAN discovery and binding over UDP: broadcasts scans and beacons, keeps the
// list of TVs that answered and sends the bind datagram to the chosen one.
// Each TV entry is "address:port:mac:name:capability", fields missing from the
// end when the TV sent fewer (see TvEntry).
//
// Anyone on the LAN can answer a scan, as often as they like: the list keeps
// at most maxTvs entries (the most recently seen), and datagrams are read at
// most readBatch at a time before the event loop gets its turn again.
class UdpConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxTvs = 64;
    static constexpr int readBatch = 64;

    explicit UdpConnection(QObject *parent = nullptr, quint16 port = 11006);
    ~UdpConnection() override;

    // Binds the port on all IPv4 addresses; false (see errorString()) when
    // that fails, e.g. because another program holds it.
    bool bind();
    QString errorString() const;

    // The automatic link at start: for the next 6 s a TV that answers with
    // lastMac is bound without asking; scans at once. The first scan after
    // this one ends the window.
    void startAutoLink(const QString &lastMac);

    void scanTv();
    int tvCount() const { return m_tvList.size(); }
    QStringList tvList() const;
    void emitScreenCaptureList();
    void writeToUdp(const QByteArray &data, const QHostAddress &to);
    bool bootTimerActive() const;

signals:
    // A bind datagram went to entry's TV (the user's choice or the automatic link).
    void bindRequested(const TvEntry &entry);
    void updateTvList(QStringList list);
    void updatePCSreenCaptureTVList(QStringList list);

public slots:
    void slotConnectReq(QString address);
    void sendBeacon();
    void reConnectReq();
    void slotReadUdp();
    void removeBootTimer();

private:
    bool m_boot = true;
    QTimer *m_bootTimer = nullptr;
    QUdpSocket *lanScanSocket = nullptr;
    void noteSeen(const QString &entryText);

    QList<TvEntry> m_tvList;
    QHash<QString, quint64> m_lastSeen; // entry text -> when it last answered
    quint64 m_answers = 0;
    bool m_readScheduled = false;
    QString m_lastMac;
    QString m_boundAddress;
    quint16 m_port;
};
