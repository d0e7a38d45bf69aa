#pragma once

#include <QHash>
#include <QTcpServer>

class QTcpSocket;

// The TV's HTTP server for exports: GET with the TV path as URL path, one
// request per connection, single byte ranges. With redirect on, every path is
// first answered with a 302 to the same path under /redirected.
class TvHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    TvHttpServer(const QString &root, bool redirect, QObject *parent = nullptr);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &request);

    QString m_root;
    bool m_redirect;
    QHash<QTcpSocket *, QByteArray> m_requests;
};
