#include "core/launch/instancelistener.h"

#include "core/launch/launchlog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The uid of the process at the other end, or -1 when it cannot be told.
qint64 peerUid(QLocalSocket *socket)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return qint64(cred.uid);
}

} // namespace

InstanceListener::InstanceListener(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::onNewConnection);
}

InstanceListener::~InstanceListener() = default;

bool InstanceListener::listen(const QString &name)
{
    // The socket file is made for the user only: whoever may connect may make
    // the program offer folders to the TV.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(name))
        return true;
    // A crashed first instance leaves its socket file behind.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        if (m_server->listen(name))
            return true;
    }
    qCWarning(lcLaunch, "cannot listen on the instance socket %s: %s", qPrintable(name),
              qPrintable(m_server->errorString()));
    return false;
}

QString InstanceListener::fullServerName() const
{
    return m_server->fullServerName();
}

void InstanceListener::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_buffers.size() >= maxConnections) {
            qCWarning(lcLaunch, "too many connections on the instance socket; one dropped.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (peerUid(socket) != qint64(::geteuid())) {
            qCWarning(lcLaunch, "a process of another user connected to the instance socket.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onClosed(socket); });
        QTimer::singleShot(m_deadlineMs, socket, [this, socket] { onDeadline(socket); });
        // Bytes may have come with the connection.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceListener::onReadyRead(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = *it;
    // A complete message is never longer than this; more is left unread.
    const qint64 room =
        InstanceMessage::headerSize + qint64(InstanceMessage::maxBodySize) + 1 - buffer.size();
    buffer += socket->read(qMax<qint64>(room, 0));

    InstanceMessage message;
    int used = 0;
    switch (InstanceMessage::parse(buffer, &message, &used)) {
    case InstanceMessage::Parse::Complete:
        handle(socket, message);
        return;
    case InstanceMessage::Parse::NeedMore:
        return;
    case InstanceMessage::Parse::Malformed:
    case InstanceMessage::Parse::Oversize:
    case InstanceMessage::Parse::UnknownVersion:
        break;
    }
    qCWarning(lcLaunch, "refused a message on the instance socket that is not understood.");
    finish(socket, InstanceMessage::reply(notUnderstood,
                                          {QStringLiteral("the running program does not "
                                                          "understand this request (it speaks "
                                                          "version %1)")
                                               .arg(InstanceMessage::currentVersion)})
                       .encode());
}

void InstanceListener::onClosed(QLocalSocket *socket)
{
    // What came just before the close is read first.
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
    end(socket, "an unfinished message on the instance socket was dropped.");
}

void InstanceListener::onDeadline(QLocalSocket *socket)
{
    end(socket, "a message on the instance socket did not arrive in time.");
}

void InstanceListener::end(QLocalSocket *socket, const char *unfinished)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    const bool empty = it->isEmpty();
    finish(socket);
    // A connection that never sent a byte is how older versions asked for the window.
    if (empty)
        emit showRequested();
    else
        qCWarning(lcLaunch, "%s", unfinished);
}

void InstanceListener::handle(QLocalSocket *socket, const InstanceMessage &message)
{
    switch (message.kind()) {
    case InstanceMessage::Show:
        finish(socket);
        emit showRequested();
        return;
    case InstanceMessage::Send: {
        qCDebug(lcLaunch, "%d file(s) handed over by another start.", message.items().size());
        InstanceMessage reply =
            m_sendHandler ? m_sendHandler(message.paths())
                          : InstanceMessage::reply(1, {QStringLiteral("nothing can be sent yet")});
        // The sender always hears an answer, even from a handler that said too much.
        if (!reply.fits())
            reply = InstanceMessage::sendReply(reply.lines(), {});
        finish(socket, reply.encode());
        return;
    }
    case InstanceMessage::Reply:
        break;
    }
    finish(socket,
           InstanceMessage::reply(notUnderstood, {QStringLiteral("unexpected reply")}).encode());
}

void InstanceListener::finish(QLocalSocket *socket, const QByteArray &reply)
{
    m_buffers.remove(socket);
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!reply.isEmpty())
        socket->write(reply);
    // Leaves once the reply is written; a peer that never reads it cannot
    // hold the socket beyond the deadline.
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
    else
        QTimer::singleShot(m_deadlineMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
}

#include "moc_instancelistener.cpp"
