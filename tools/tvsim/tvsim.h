#pragma once

#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "tvsimoptions.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class TvHttpServer;

// The simulated TV: answers scans, connects back after a bind, carries out
// every command of the command channel and reports each event on stdout.
class TvSim : public QObject
{
    Q_OBJECT

public:
    explicit TvSim(const TvSimOptions &options, QObject *parent = nullptr);

    bool start();
    // Announces "lumavane:down" and closes everything.
    void shutdown();

private:
    void readUdp();
    void connectToPc(const QHostAddress &pc);
    void readTcp();
    void handleMessage(const QByteArray &text);
    void runCommand(int cmd, const QString &data);
    void fetch(int cmd, const QString &url, const QByteArray &range, bool replyInstall);
    void sendShot();
    void listDirectory(const QString &tvPath);
    void deleteFile(const QString &tvPath);
    void sendAppList();
    void uninstall(const QString &package);
    void sendReply(const QJsonObject &message);
    void enqueue(const QByteArray &bytes, int delayMs = 0);
    void pump();
    void readStdin();

    TvSimOptions m_options;
    QUdpSocket *m_udp = nullptr;
    QUdpSocket *m_answerSocket = nullptr;
    QPointer<QTcpSocket> m_tcp;
    TvHttpServer *m_http = nullptr;
    QNetworkAccessManager *m_net = nullptr;
    QTimer *m_autoShot = nullptr;
    PacketReassembler m_packets{Packet::LittleEndian};
    MessageAssembler m_message;
    QJsonArray m_apps;
    int m_commands = 0;
    int m_frame = 0;
    struct Chunk
    {
        int delayMs; // a later piece of a faulty reply: a pause, or held (--hold)
        QByteArray bytes;
        bool announced = false;
    };
    QList<Chunk> m_out;
    bool m_pumping = false;
    QSocketNotifier *m_stdin = nullptr; // with --hold: each line lets one held piece go
    int m_released = 0;                 // lines read and not yet used
};
