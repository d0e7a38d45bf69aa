#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

class QTimer;
class QUdpSocket;

// Asks one address for its media renderer with an M-SEARCH sent to it on port
// 1900 (for networks that block multicast) and to the SSDP group (for devices
// that answer only there). The first answer whose LOCATION
// lies on that address ends the search; found() or failed() follows once, and
// the object then deletes itself. At most 64 datagrams are read.
class SsdpSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeoutMs = 3000;

    SsdpSearch(const QHostAddress &address, QObject *parent = nullptr);
    void start(quint16 port = 1900);

    static QByteArray request(const QHostAddress &address, quint16 port);
    // The LOCATION of an SSDP answer (or announcement); the SERVER header in
    // *server. Empty for anything else.
    static QUrl location(const QByteArray &datagram, QString *server = nullptr);

Q_SIGNALS:
    void found(const QUrl &location, const QString &server);
    void failed();

private:
    void read();
    void end(const QUrl &location, const QString &server);

    QHostAddress m_address;
    QUdpSocket *m_socket;
    QTimer *m_timer;
    int m_datagrams = 0;
    bool m_ended = false;
};
