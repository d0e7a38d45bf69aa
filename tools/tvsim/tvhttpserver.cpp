#include "tvhttpserver.h"

#include "eventlog.h"
#include "tvpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

TvHttpServer::TvHttpServer(const QString &root, bool redirect, QObject *parent)
    : QTcpServer(parent), m_root(root), m_redirect(redirect)
{
    connect(this, &QTcpServer::newConnection, this, &TvHttpServer::onNewConnection);
}

void TvHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_requests.remove(socket);
            socket->deleteLater();
        });
    }
}

void TvHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &request = m_requests[socket];
    request += socket->readAll();
    if (request.size() > 65536) {
        socket->abort();
        return;
    }
    if (request.contains("\r\n\r\n")) {
        const QByteArray whole = request;
        request.clear();
        respond(socket, whole);
    }
}

void TvHttpServer::respond(QTcpSocket *socket, const QByteArray &request)
{
    const QList<QByteArray> lines = request.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray rawPath = first.value(1);
    QByteArray range;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("range:"))
            range = line.mid(6).trimmed();
    }
    const QString path = QUrl::fromPercentEncoding(rawPath);
    QJsonObject event{{"path", path}, {"range", QString::fromLatin1(range)}};

    auto finish = [&](int status, const QByteArray &reason, const QByteArray &headers,
                      const QByteArray &body) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
                      "Content-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        event.insert("status", status);
        event.insert("bytes", body.size());
        EventLog::write(QStringLiteral("http"), event);
    };

    if (m_redirect && !path.startsWith(QLatin1String("/redirected/"))) {
        finish(302, "Found", "Location: /redirected" + rawPath + "\r\n", QByteArray());
        return;
    }
    QString tvPath = path;
    if (m_redirect)
        tvPath = path.mid(int(strlen("/redirected")));
    const QString local = TvPaths::localPath(m_root, tvPath);
    QFile file(local);
    if (local.isEmpty() || !QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly)) {
        finish(404, "Not Found", QByteArray(), QByteArray());
        return;
    }
    const qint64 size = file.size();
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 from = ends.value(0).toLongLong();
        qint64 to = ends.value(1).isEmpty() ? size - 1 : ends.value(1).toLongLong();
        to = qMin(to, size - 1);
        if (from > to || from >= size) {
            finish(416, "Range Not Satisfiable", QByteArray(), QByteArray());
            return;
        }
        file.seek(from);
        const QByteArray body = file.read(to - from + 1);
        finish(206, "Partial Content",
               "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                   '/' + QByteArray::number(size) + "\r\n",
               body);
        return;
    }
    finish(200, "OK", "Content-Type: application/octet-stream\r\n", file.readAll());
}
