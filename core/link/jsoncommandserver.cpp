#include "core/link/jsoncommandserver.h"

#include "core/base/peertext.h"
#include "core/http/httppath.h"
#include "core/link/commandcipher.h"
#include "core/link/commandcode.h"
#include "core/link/linklog.h"

#include <QHostAddress>
#include <QTcpSocket>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
QString plainIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

JsonCommandServer::JsonCommandServer(const TvEntry *currentTv, QObject *parent, quint16 httpPort)
    : QTcpServer(parent), m_currentTv(currentTv), m_httpPort(httpPort)
{
    connect(this, &QTcpServer::newConnection, this, &JsonCommandServer::acceptConnect);
    // One thread, so that messages are read in order and their memory comes
    // from one place.
    m_reading.setMaxThreadCount(1);
    // Notices need no action.
    for (int notice : {CommandCode::Notice1, CommandCode::Notice2})
        onReply(CommandCode::TypeNotice, notice, [](const CommandReply &) {});
}

JsonCommandServer::~JsonCommandServer()
{
    // What is being read is of no use any more; its delivery is never run.
    m_reading.waitForDone();
}

int JsonCommandServer::pendingBytes() const
{
    int queued = m_readingBytes;
    for (const QByteArray &b : m_queue)
        queued += b.size();
    return m_packets.bufferedBytes() + queued + m_message.bufferedBytes();
}

QByteArray JsonCommandServer::commandPacket(const CommandMessage &message, bool newerTv)
{
    QByteArray body = message.toJson() + "/end";
    // TVs below capability 10 get plain JSON.
    if (newerTv)
        body = CommandCipher::encipherBody(body);
    else
        qCDebug(lcLink).noquote()
            << QStringLiteral("in str(%1)=[%2]").arg(body.size()).arg(PeerText::forLog(body));
    const QByteArray packet = Packet::frame(body, Packet::LittleEndian);
    qCDebug(lcLink).noquote()
        << QStringLiteral("cipgered str(%1)=[%2]").arg(packet.size()).arg(PeerText::forLog(body));
    return packet;
}

QString JsonCommandServer::fileUrl(const QString &host, quint16 port, const QString &localPath)
{
    // A POSIX path already starts with "/"; a drive-letter path gets one.
    const QString path =
        localPath.startsWith(QLatin1Char('/')) ? localPath : QLatin1Char('/') + localPath;
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(HttpPath::encode(path));
}

bool JsonCommandServer::isLinked() const
{
    return tcpRwSocket && tcpRwSocket->state() == QAbstractSocket::ConnectedState;
}

void JsonCommandServer::acceptConnect()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        qCDebug(lcLink).noquote() << "peer is " << socket->peerName() << socket->peerPort()
                                  << socket->peerAddress().toString();
        if (plainIpv4(socket->peerAddress()) != m_currentTv->ip) {
            qCDebug(lcLink, "not the selected one. it will be droped.");
            socket->close();
            socket->deleteLater();
            continue;
        }
        if (tcpRwSocket && tcpRwSocket->state() != QAbstractSocket::UnconnectedState) {
            qCDebug(lcLink, "socket is busy.");
            socket->close();
            socket->deleteLater();
            continue;
        }
        if (tcpRwSocket) {
            tcpRwSocket->disconnect(this);
            tcpRwSocket->deleteLater();
        }
        // A partial packet of the old link must not swallow the new link's bytes.
        releaseBuffers();
        tcpRwSocket = socket;
        // The stream is cut into packets as it comes; the socket need not
        // hold more than a piece of it.
        socket->setReadBufferSize(readChunk);
        connect(socket, &QTcpSocket::readyRead, this, &JsonCommandServer::recvMsg);
        connect(socket, &QTcpSocket::disconnected, this, &JsonCommandServer::clearTable);
        connect(socket, &QAbstractSocket::errorOccurred, this, &JsonCommandServer::socketError);
        emit signalClientConnected(true);
    }
}

void JsonCommandServer::clearTable()
{
    qCDebug(lcLink, "connection lost");
    if (tcpRwSocket)
        tcpRwSocket->close();
    releaseBuffers();
    emit signalClientConnected(false);
}

void JsonCommandServer::socketError(QAbstractSocket::SocketError)
{
    qCDebug(lcLink, "socket error!");
    if (tcpRwSocket)
        tcpRwSocket->close();
    releaseBuffers();
    emit signalClientConnected(false);
}

void JsonCommandServer::releaseBuffers()
{
    // Nothing of a link that ended is ever parsed, so its memory goes at once;
    // a message still being read is dropped when it is done.
    ++m_link;
    m_readingBytes = 0;
    m_packets.clear();
    m_queue.clear();
    m_message.clear();
}

void JsonCommandServer::unBindCurrDevice()
{
    if (tcpRwSocket)
        tcpRwSocket->disconnectFromHost();
}

bool JsonCommandServer::sendCommand(int cmd, const QString &data)
{
    if (!tcpRwSocket)
        return false;
    tcpRwSocket->write(commandPacket(CommandMessage::command(cmd, data), m_currentTv->isNewerTv()));
    tcpRwSocket->flush();
    return true;
}

QString JsonCommandServer::localAddress() const
{
    return tcpRwSocket ? plainIpv4(tcpRwSocket->localAddress()) : QString();
}

void JsonCommandServer::onReply(int type, int cmd, ReplyHandler handler)
{
    m_handlers.insert(qMakePair(type, cmd), std::move(handler));
}

void JsonCommandServer::onReplyRead(int type, int cmd, ReplyReader reader)
{
    m_readers.insert(qMakePair(type, cmd), std::move(reader));
}

void JsonCommandServer::recvMsg()
{
    // While a message is read aside the rest of the stream waits; its end
    // calls here again.
    if (!tcpRwSocket || m_readingBytes)
        return;
    m_queue.append(m_packets.feed(tcpRwSocket->readAll()));
    // A receiver may drop the link while we parse; the queue stays ours.
    while (!m_queue.isEmpty() && !m_readingBytes)
        parseBody(m_queue.takeFirst());
}

namespace {
std::optional<CommandReply> readReply(const QByteArray &text)
{
    // The message is read where it lies; each service takes what it needs.
    QString error;
    std::optional<CommandReply> reply = CommandReply::read(text, -1, &error);
    if (!reply)
        qCDebug(lcLink).noquote()
            << QStringLiteral("parseCmds ERR JSON:%1 (%2 bytes)").arg(error).arg(text.size());
    return reply;
}
} // namespace

void JsonCommandServer::parseBody(QByteArray body)
{
    QByteArray text;
    if (!m_message.feed(std::move(body), &text))
        return;
    if (text.size() > readAsideAbove) {
        readAside(std::move(text));
        return;
    }
    if (const std::optional<CommandReply> reply = readReply(text))
        handle(*reply);
}

void JsonCommandServer::handle(const CommandReply &reply)
{
    const QPair<int, int> key(reply.type(), reply.cmd());
    const auto reader = m_readers.constFind(key);
    if (reader != m_readers.constEnd()) {
        if (const Delivery delivery = (*reader)(reply))
            delivery();
        return;
    }
    const auto handler = m_handlers.constFind(key);
    if (handler != m_handlers.constEnd())
        (*handler)(reply);
    else
        qCDebug(lcLink, "Not supported message.");
}

void JsonCommandServer::readAside(QByteArray text)
{
    m_readingBytes = text.size();
    const quint64 link = m_link;
    // The reading thread gets its own copy of the readers (shared, not copied).
    const QHash<QPair<int, int>, ReplyReader> readers = m_readers;
    m_reading.start(QRunnable::create([this, link, readers, text = std::move(text)]() mutable {
        Delivery delivery;
        if (std::optional<CommandReply> reply = readReply(text)) {
            const auto reader = readers.constFind(qMakePair(reply->type(), reply->cmd()));
            if (reader != readers.constEnd())
                delivery = (*reader)(*reply);
            else
                delivery = [this, reply = std::move(*reply)] { handle(reply); };
        }
        text.clear();
#ifdef __GLIBC__
        // The reading left free pages among what it keeps; the system gets them back.
        malloc_trim(0);
#endif
        QMetaObject::invokeMethod(
            this, [this, link, delivery = std::move(delivery)] { readAsideDone(link, delivery); },
            Qt::QueuedConnection);
    }));
}

void JsonCommandServer::readAsideDone(quint64 link, const Delivery &delivery)
{
    if (link != m_link)
        return;
    m_readingBytes = 0;
    if (delivery)
        delivery();
    // The queue and the socket go on from where they stopped, in a turn of
    // their own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            while (!m_queue.isEmpty() && !m_readingBytes)
                parseBody(m_queue.takeFirst());
            recvMsg();
        },
        Qt::QueuedConnection);
}

#include "moc_jsoncommandserver.cpp"
