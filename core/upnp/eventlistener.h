#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// Receives the renderers' event messages (GENA NOTIFY) on a port of its own.
// Anyone on the LAN can send to it, so it is bounded: at most maxConnections
// at once, a head of at most 8 KiB and a body of at most maxBodyBytes (by
// Content-Length; nothing else is read), each request within timeoutMs, then
// the connection closes. Whether a message counts is for the subscription
// whose SID it names to decide.
class EventListener : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxConnections = 16;
    static constexpr int maxBodyBytes = 64 * 1024;
    static constexpr int timeoutMs = 5000;

    explicit EventListener(QObject *parent = nullptr);
    bool listen(const QHostAddress &address = QHostAddress::AnyIPv4, quint16 port = 0);
    quint16 port() const;

    struct Head
    {
        bool ok = false;
        QByteArray method;
        QByteArray path;
        QByteArray sid;
        qint64 length = -1;
    };
    // Reads a request head (without the blank line that ends it).
    static Head parseHead(const QByteArray &head);

Q_SIGNALS:
    void notified(const QByteArray &sid, const QHostAddress &from, const QByteArray &body);

private:
    void accept();
    void read(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const QByteArray &status);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
