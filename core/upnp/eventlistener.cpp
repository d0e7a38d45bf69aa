/*
 * Accepts TCP connections on its own server, keeps one buffer per open socket in m_buffers and
 * reads a single request from each: read() collects bytes until the head and its declared body are
 * there, parseHead() checks the head, and finish() answers, closes and forgets the socket. A
 * socket's presence in m_buffers marks it as still being served, so the timeout, a reply and a
 * disconnect act on it only once. notified() is emitted only after the reply is written.
 */
#include "core/upnp/eventlistener.h"

#include "core/upnp/upnplog.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

EventListener::EventListener(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(maxConnections);
    connect(m_server, &QTcpServer::newConnection, this, &EventListener::accept);
}

bool EventListener::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 EventListener::port() const
{
    return m_server->serverPort();
}

EventListener::Head EventListener::parseHead(const QByteArray &head)
{
    Head h;
    const QList<QByteArray> lines = head.split('\n');
    // The request line must have exactly three space-separated parts, the last starting with
    // "HTTP/1.".
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request.at(2).startsWith("HTTP/1."))
        return h;
    h.method = request.at(0);
    h.path = request.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Header names compare in lower case; a repeated Content-Length takes the last value.
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "sid") {
            h.sid = value.left(256);
        } else if (name == "content-length") {
            bool ok = false;
            h.length = value.toLongLong(&ok);
            if (!ok || h.length < 0)
                return Head();
        } else if (name == "transfer-encoding") {
            return Head(); // chunked bodies are not taken
        }
    }
    h.ok = true;
    return h;
}

void EventListener::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // Connections over the limit are cut at once, without a reply.
        if (m_buffers.size() >= maxConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        m_buffers.insert(s, QByteArray());
        connect(s, &QTcpSocket::readyRead, this, [this, s]() { read(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s]() {
            m_buffers.remove(s);
            s->deleteLater();
        });
        // The socket is the timer's context, so the timer goes with the socket; a timeout closes
        // without a reply.
        QTimer::singleShot(timeoutMs, s, [this, s]() { finish(s, QByteArray()); });
    }
}

void EventListener::read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Reads no more than a full head and the largest body still need beside what is held.
    buffer += socket->read(8192 + maxBodyBytes + 4 - buffer.size());
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > 8192)
            finish(socket, "400 Bad Request");
        return;
    }
    const Head head = parseHead(buffer.left(end));
    if (!head.ok || head.method != "NOTIFY") {
        finish(socket, "400 Bad Request");
        return;
    }
    if (head.length > maxBodyBytes || head.length < 0) {
        finish(socket, "413 Payload Too Large");
        return;
    }
    if (buffer.size() - end - 4 < head.length)
        return;
    // Bytes past Content-Length are ignored.
    const QByteArray body = buffer.mid(end + 4, int(head.length));
    const QHostAddress from = socket->peerAddress();
    finish(socket, "200 OK");
    Q_EMIT notified(head.sid, from, body);
}

void EventListener::finish(QTcpSocket *socket, const QByteArray &status)
{
    if (!m_buffers.contains(socket))
        return;
    m_buffers.remove(socket);
    // Our handlers are dropped first, so the disconnected handler from accept() no longer fires;
    // deletion then follows the close.
    disconnect(socket, nullptr, this, nullptr);
    if (!status.isEmpty())
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

#include "moc_eventlistener.cpp"
