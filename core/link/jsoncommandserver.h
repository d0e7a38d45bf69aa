#pragma once

#include "core/link/appinfo.h"
#include "core/link/commandmessage.h"
#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "core/link/recordlist.h"

#include <QAbstractSocket>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// The PC end of the command channel: the bound TV connects here (port 11007
// in the program) and receives commands as "PKG/" packets of JSON messages;
// its replies come back the same way and are emitted as signals.
class JsonCommandServer : public QTcpServer
{
    Q_OBJECT

public:
    // httpPort is the port of the PC's file server named in push URLs.
    explicit JsonCommandServer(QObject *parent = nullptr, quint16 httpPort = 11008);

    void setHttpPort(quint16 port) { m_httpPort = port; }
    quint16 httpPort() const { return m_httpPort; }
    // Bytes held while waiting for the rest of a packet or of a message.
    int pendingBytes() const;

    // One command as it goes on the wire: JSON + "/end", enciphered for newer
    // TVs, behind a header with a little-endian length.
    static QByteArray commandPacket(const CommandMessage &message, bool newerTv);
    // The URL under which the file server offers a local file.
    static QString fileUrl(const QString &host, quint16 port, const QString &localPath);

signals:
    void signalClientConnected(bool connected);
    void signalReadyImgBytes(QByteArray imgBytes);
    void signalGotFileList(QList<QMap<QString, QString>> *list);
    void signalGotAppList(QList<QMap<QString, QString>> *list);
    void packageInstalled(QString item, bool ok);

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
    void sendDelReq(QStringList *list);
    void sendTvAppListReq();
    void sendUninstallReq(QStringList *list);

private:
    void sendCommand(int cmd, const QString &data);
    void pushUri(int cmd, const QString &path, bool allowHttp);
    void parseBody(const QByteArray &body);
    void dispatch(const QJsonObject &object);

    QPointer<QTcpSocket> tcpRwSocket;
    PacketReassembler m_packets{Packet::BigEndian};
    QList<QByteArray> m_queue;
    MessageAssembler m_message;
    quint16 m_httpPort;
};
