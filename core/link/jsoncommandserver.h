#pragma once

#include "core/link/commandmessage.h"
#include "core/link/commandreply.h"
#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "core/link/tventry.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QThreadPool>

#include <functional>

class QTcpSocket;

// The PC end of the command channel, the link the services of a service TV
// share: the bound TV connects here (port 11007 in the program) and receives
// commands as "PKG/" packets of JSON messages, enciphered for newer TVs; its
// replies come back the same way and go to the handler registered for their
// type and command code. Only the bound TV (currentTv, owned by the caller) is
// served. What a command means is its service's business (TvFilesService,
// TvAppsService, RemoteService, PushService, OneKeyService).
//
// Replies are handled one at a time, in the order they came. A large message
// (a list of thousands, a screenshot) is read on a thread of its own, so the
// event loop that also serves the TV its files never waits for it; meanwhile
// the rest of the stream waits in the socket and the kernel, so memory holds
// one message at a time.
class JsonCommandServer : public QTcpServer
{
    Q_OBJECT

public:
    using ReplyHandler = std::function<void(const CommandReply &reply)>;
    // What a reader hands back: it runs on the server's thread.
    using Delivery = std::function<void()>;
    // Reads a reply wherever it is read (on the reading thread for a large
    // one, so it touches nothing but the reply) and returns what to do with it.
    using ReplyReader = std::function<Delivery(const CommandReply &reply)>;

    // Messages larger than this are read on the reading thread.
    static constexpr int readAsideAbove = 256 * 1024;

    // currentTv is the bound TV's record, which the caller keeps alive and up
    // to date; httpPort is the port of the PC's file server named in push URLs.
    explicit JsonCommandServer(const TvEntry *currentTv, QObject *parent = nullptr,
                               quint16 httpPort = 11008);
    ~JsonCommandServer() override;

    void setHttpPort(quint16 port) { m_httpPort = port; }
    // True while the bound TV's command connection is up.
    bool isLinked() const;
    // True once a TV has connected, even if the connection has gone since:
    // commands are written from then on.
    bool isReady() const { return !tcpRwSocket.isNull(); }
    // The PC's address on the command connection, plain IPv4: where the TV
    // reaches the PC's file server.
    QString localAddress() const;
    quint16 httpPort() const { return m_httpPort; }
    // Bytes held while waiting for the rest of a packet or of a message.
    int pendingBytes() const;

    // One command as it goes on the wire: JSON + "/end", enciphered for newer
    // TVs, behind a header with a little-endian length.
    static QByteArray commandPacket(const CommandMessage &message, bool newerTv);
    // The URL under which the file server offers a local file; the path is
    // percent-encoded, so that any file name reaches the server as it is.
    static QString fileUrl(const QString &host, quint16 port, const QString &localPath);

    // Writes one command (type 1) to the TV once one has connected (see
    // isReady()); false when none has.
    bool sendCommand(int cmd, const QString &data);
    // Replies of this type and command code go to handler from now on; one
    // handler per pair. Replies nobody handles are logged and dropped.
    void onReply(int type, int cmd, ReplyHandler handler);
    // The same for replies that cost time to read (lists): reader does the
    // reading and its delivery what the handler would do with the result.
    void onReplyRead(int type, int cmd, ReplyReader reader);

signals:
    void signalClientConnected(bool connected);

public slots:
    void acceptConnect();
    void recvMsg();
    void clearTable();
    void socketError(QAbstractSocket::SocketError error);
    void unBindCurrDevice();

private:
    void parseBody(QByteArray body);
    void releaseBuffers();
    // Runs what the reply's handler or reader does, on this thread.
    void handle(const CommandReply &reply);
    void readAside(QByteArray text);
    void readAsideDone(quint64 link, const Delivery &delivery);

    static constexpr qint64 readChunk = 1024 * 1024;

    const TvEntry *m_currentTv;
    QHash<QPair<int, int>, ReplyHandler> m_handlers;
    QHash<QPair<int, int>, ReplyReader> m_readers;
    QThreadPool m_reading;
    int m_readingBytes = 0; // the message on the reading thread; 0 when none
    quint64 m_link = 0;     // counts links, so that a reply of one that ended is dropped
    QPointer<QTcpSocket> tcpRwSocket;
    PacketReassembler m_packets{Packet::BigEndian};
    QList<QByteArray> m_queue;
    MessageAssembler m_message;
    quint16 m_httpPort;
};
