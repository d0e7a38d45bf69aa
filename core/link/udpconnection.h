#pragma once

#include "core/link/tventry.h"
#include "core/tv/tvsource.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QStringList>

class QUdpSocket;

// LAN discovery and binding over UDP, the source of service TVs: broadcasts
// scans and beacons, keeps the list of TVs that answered and sends the bind
// datagram to the chosen one. Each TV entry is
// "address:port:mac:name:capability", fields missing from the end when the
// TV sent fewer (see TvEntry).
//
// Anyone on the LAN can answer a scan, as often as they like: the list keeps
// at most maxTvs entries (the most recently seen), and datagrams are read at
// most readBatch at a time before the event loop gets its turn again.
class UdpConnection : public TvSource
{
    Q_OBJECT

public:
    static constexpr int maxTvs = maxListings;
    static constexpr int readBatch = 64;

    explicit UdpConnection(QObject *parent = nullptr, quint16 port = 11006);
    ~UdpConnection() override;

    // Binds the port on all IPv4 addresses; false (see errorString()) when
    // that fails, e.g. because another program holds it.
    bool bind();
    QString errorString() const;

    // Empties the list (without telling anyone) and broadcasts a scan.
    void scanTv();
    int tvCount() const { return m_tvList.size(); }
    QStringList tvList() const;
    void writeToUdp(const QByteArray &data, const QHostAddress &to);

    TvListings listings() const override;
    void scan() override { scanTv(); }
    void announce() override { sendBeacon(); }
    // Scans address alone now, and with every scan after; the last
    // maxAsked addresses are kept.
    void ask(const QHostAddress &address) override;
    static constexpr int maxAsked = 16;

signals:
    // A bind datagram went to entry's TV (the user's choice or the automatic link).
    void bindRequested(const TvEntry &entry);
    void updateTvList(QStringList list);

public slots:
    void slotConnectReq(QString address);
    void sendBeacon();
    void reConnectReq();
    void slotReadUdp();

private:
    void noteSeen(const QString &entryText);
    void listChanged();

    QUdpSocket *lanScanSocket = nullptr;
    QList<TvEntry> m_tvList;
    QHash<QString, quint64> m_lastSeen; // entry text -> when it last answered
    quint64 m_answers = 0;
    bool m_readScheduled = false;
    QString m_boundAddress;
    QList<QHostAddress> m_asked; // added by the user, most recent last
    quint16 m_port;
};
