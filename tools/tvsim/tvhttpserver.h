#pragma once

#include "httprequestreader.h"

#include <QHash>
#include <QTcpServer>

class QFile;
class QTcpSocket;

// The TV's HTTP server for exports: GET with the TV path as URL path, one
// request per connection, single byte ranges (PeerByteRange). Bodies are streamed from the
// file as the socket drains, so files of any size go out with little memory.
// With redirect on, every path is first answered with a 302 to the same path
// under /redirected. With stallAfter > 0, a body longer than that stops after
// stallAfter bytes (event "stall") until the client goes: a transfer that is
// in progress for as long as a test needs.
class TvHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    TvHttpServer(const QString &root, bool redirect, qint64 stallAfter, QObject *parent = nullptr);
    // Answers every request with a 302 to target ("{path}" becomes the
    // request's path): to a local file, another host, or round and round.
    void setRedirectTo(const QByteArray &target) { m_redirectTo = target; }

private:
    struct Transfer
    {
        QFile *file = nullptr;
        qint64 remaining = 0;
        qint64 sent = 0;
        bool stalled = false;
        QString path;
        int status = 0;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const HttpRequestReader::Request &request);
    void pump(QTcpSocket *socket);
    void finishTransfer(QTcpSocket *socket, bool whole);

    QString m_root;
    bool m_redirect;
    qint64 m_stallAfter;
    QByteArray m_redirectTo;
    QHash<QTcpSocket *, HttpRequestReader> m_requests;
    QHash<QTcpSocket *, Transfer> m_transfers;
};
