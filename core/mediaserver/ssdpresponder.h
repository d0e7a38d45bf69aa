#pragma once

#include "core/mediaserver/lannetworks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class QUdpSocket;

// Announces the media server with SSDP on every multicast-capable LAN
// interface (ssdp:alive at start and every announceIntervalMs, ssdp:byebye at
// stop) and answers M-SEARCHes for it. Built on plain UDP sockets rather than
// gssdp's resource group, which answers every search from anyone with no
// bound on the answers it queues.
//
// Bounds: a search is answered only when it comes from a LAN subnet; each
// source gets at most burstPerSource searches answered, refilled at
// refillPerSecond (so the server cannot be made to amplify a flood); at most
// maxPendingAnswers answers wait for their MX delay (at most maxDelayMs);
// at most maxSources sources are tracked; a datagram is read up to 2 KiB and
// at most 64 per turn of the event loop.
class SsdpResponder : public QObject
{
    Q_OBJECT

public:
    static constexpr int burstPerSource = 8;
    static constexpr double refillPerSecond = 2.0;
    static constexpr int maxSources = 256;
    static constexpr int maxPendingAnswers = 256;
    static constexpr int maxDelayMs = 1000;
    static constexpr int maxAgeSeconds = 1800;
    static constexpr int announceIntervalMs = 600 * 1000;

    explicit SsdpResponder(QObject *parent = nullptr);
    ~SsdpResponder() override;

    // udn "uuid:..."; location path and HTTP port build each interface's LOCATION.
    void setDevice(const QString &udn, const QString &deviceType, const QStringList &serviceTypes,
                   const QString &descriptionPath, quint16 httpPort);
    bool start(quint16 port = 1900);
    void stop();
    bool isRunning() const { return m_socket != nullptr; }

    int answered() const { return m_answered; }
    int dropped() const { return m_dropped; }

    // Pure parts, for tests: the targets an ST asks for (empty when none of ours).
    QStringList targetsFor(const QString &st) const;
    static bool parseSearch(const QByteArray &datagram, QString *st, int *mx);

private:
    struct Bucket
    {
        double tokens = burstPerSource;
        QElapsedTimer since;
    };
    struct Pending
    {
        QHostAddress peer;
        quint16 port = 0;
        QHostAddress local;
        QStringList targets;
        qint64 dueMs = 0;
    };

    void readDatagrams();
    bool admit(const QHostAddress &peer);
    void sendDue();
    void announce(bool alive);
    void checkInterfaces();
    void joinGroups();
    QByteArray notifyMessage(const QString &target, const QHostAddress &local, bool alive) const;
    QByteArray answerMessage(const QString &target, const QHostAddress &local) const;
    QString usnFor(const QString &target) const;
    QString location(const QHostAddress &local) const;
    QUdpSocket *senderFor(const LanNetworks::Net &net);

    QString m_udn;
    QString m_deviceType;
    QStringList m_serviceTypes;
    QString m_descriptionPath;
    quint16 m_httpPort = 0;
    quint16 m_port = 1900;

    QUdpSocket *m_socket = nullptr;
    QHash<int, QUdpSocket *> m_senders; // by interface index
    LanNetworks m_lan;
    QHash<quint32, Bucket> m_buckets;
    QList<Pending> m_pending;
    QElapsedTimer m_clock;
    QTimer *m_dueTimer;
    QTimer *m_announceTimer;
    QTimer *m_interfaceTimer;
    int m_answered = 0;
    int m_dropped = 0;
};
