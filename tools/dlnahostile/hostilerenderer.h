#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// Fake media renderers that misbehave, one per kind, plus a burst of plain
// ones: announced over SSDP (NOTIFY, repeated, and answers to M-SEARCH) with
// their descriptions and SOAP control served over HTTP. Every request that
// arrives is printed as a JSON line ("request"), so a test can tell whom the
// program asked for what.
//
// Kinds: good, big (a 10 MB description), laughs (billion-laughs entities),
// deep (30,000 nested elements), otherport and otherhost (control URLs on
// another port of this host, or on --other-host), endless (SOAP replies that
// never end), drip (SOAP replies one byte every 200 ms).
class HostileRenderer : public QObject
{
    Q_OBJECT

public:
    HostileRenderer(const QHostAddress &address, const QStringList &kinds, int burst,
                    const QString &otherHost, QObject *parent = nullptr);
    // Listens and starts announcing; false when a socket cannot be opened.
    bool start(quint16 port);
    quint16 port() const;

private:
    struct Client;
    void announce(int from, int to);
    void answerSearch();
    void accept(QTcpServer *server);
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &method, const QByteArray &path);
    QByteArray description(int index) const;
    QString kindOf(int index) const;
    QString udnOf(int index) const;
    QByteArray location(int index) const;
    void feed(QTcpSocket *socket);

    QHostAddress m_address;
    QStringList m_kinds;
    int m_burst;
    QString m_otherHost;
    QTcpServer *m_http;
    QTcpServer *m_otherPort;
    QUdpSocket *m_notify;
    QUdpSocket *m_search;
    QTimer *m_repeat;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QHash<QTcpSocket *, QString> m_feeding; // socket to what it is fed: "endless", "drip"
    int m_round = 0;
};
