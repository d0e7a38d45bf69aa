#pragma once

#include "core/link/appinfo.h"
#include "core/link/commandmessage.h"
#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "core/link/recordlist.h"
#include "core/link/tventry.h"

#include <QAbstractSocket>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// The PC end of the command channel: the bound TV connects here (port 11007
// in the program) and receives commands as "PKG/" packets of JSON messages;
// its replies come back the same way and are emitted as signals. Only the
// bound TV (currentTv, owned by the caller) is served.
class JsonCommandServer : public QTcpServer
{
    Q_OBJECT

public:
    // currentTv is the bound TV's record, which the caller keeps alive and up
    // to date; httpPort is the port of the PC's file server named in push URLs.
    explicit JsonCommandServer(const TvEntry *currentTv, QObject *parent = nullptr,
                               quint16 httpPort = 11008);

    void setHttpPort(quint16 port) { m_httpPort = port; }
    // True while the bound TV's command connection is up.
    bool isLinked() const;
    quint16 httpPort() const { return m_httpPort; }
    // Bytes held while waiting for the rest of a packet or of a message.
    int pendingBytes() const;

    // One command as it goes on the wire: JSON + "/end", enciphered for newer
    // TVs, behind a header with a little-endian length.
    static QByteArray commandPacket(const CommandMessage &message, bool newerTv);
    // The URL under which the file server offers a local file; the path is
    // percent-encoded, so that any file name reaches the server as it is.
    static QString fileUrl(const QString &host, quint16 port, const QString &localPath);

signals:
    void signalClientConnected(bool connected);
    void signalReadyImgBytes(QByteArray imgBytes);
    // listed is false when the TV could not list the folder (list is empty then).
    void signalGotFileList(const RecordList &list, bool listed);
    void signalGotAppList(const RecordList &list);
    void packageInstalled(QString item, bool ok);
    // A local file was pushed: its folder is now on offer to the TV.
    void filePushed(const QString &folder);

public slots:
    void acceptConnect();
    void recvMsg();
    void clearTable();
    void socketError(QAbstractSocket::SocketError error);
    void unBindCurrDevice();
    void pushAppUriToClient(QString appname);
    void pushMovieUriToClient(QString moviename);
    void sendRcKeycodeToClient(int keycode);
    void sendScrShotReq(bool autoSync);
    void pushKivoAppToClient(AppInfo kivoAppInfo);
    void sendFastCmdCodeToTv(QByteArray cmd);
    void sendTvFileListReq(QString dirpath);
    void sendDelReq(const QStringList &list);
    void sendTvAppListReq();
    void sendUninstallReq(const QStringList &list);

private:
    void sendCommand(int cmd, const QString &data);
    void pushUri(int cmd, const QString &path, bool allowHttp);
    void parseBody(const QByteArray &body);
    void dispatch(const QJsonObject &object);
    void releaseBuffers();

    static constexpr qint64 readChunk = 1024 * 1024;

    const TvEntry *m_currentTv;
    QPointer<QTcpSocket> tcpRwSocket;
    PacketReassembler m_packets{Packet::BigEndian};
    QList<QByteArray> m_queue;
    MessageAssembler m_message;
    quint16 m_httpPort;
};
