#include "tvhttpserver.h"

#include "eventlog.h"
#include "tvpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

namespace {
const qint64 Block = 4 * 1024 * 1024;
} // namespace

TvHttpServer::TvHttpServer(const QString &root, bool redirect, qint64 stallAfter, QObject *parent)
    : QTcpServer(parent), m_root(root), m_redirect(redirect), m_stallAfter(stallAfter)
{
    connect(this, &QTcpServer::newConnection, this, &TvHttpServer::onNewConnection);
}

void TvHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_transfers.contains(socket))
                finishTransfer(socket, false);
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
    if (request.contains("\r\n\r\n") && !m_transfers.contains(socket)) {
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

    auto head = [&](int status, const QByteArray &reason, const QByteArray &headers,
                    qint64 length) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
                      "Content-Length: " + QByteArray::number(length) +
                      "\r\nConnection: close\r\n\r\n");
    };
    auto answer = [&](int status, const QByteArray &reason, const QByteArray &headers) {
        head(status, reason, headers, 0);
        socket->disconnectFromHost();
        EventLog::write(QStringLiteral("http"), {{"path", path},
                                                 {"range", QString::fromLatin1(range)},
                                                 {"status", status},
                                                 {"bytes", 0}});
    };

    if (m_redirect && !path.startsWith(QLatin1String("/redirected/"))) {
        answer(302, "Found", "Location: /redirected" + rawPath + "\r\n");
        return;
    }
    QString tvPath = path;
    if (m_redirect)
        tvPath = path.mid(int(strlen("/redirected")));
    const QString local = TvPaths::localPath(m_root, tvPath);
    auto *file = new QFile(local, this);
    if (local.isEmpty() || !QFileInfo(local).isFile() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        answer(404, "Not Found", QByteArray());
        return;
    }
    const qint64 size = file->size();
    Transfer t;
    t.file = file;
    t.path = path;
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 from = ends.value(0).toLongLong();
        qint64 to = ends.value(1).isEmpty() ? size - 1 : ends.value(1).toLongLong();
        to = qMin(to, size - 1);
        if (from > to || from >= size) {
            delete file;
            answer(416, "Range Not Satisfiable", QByteArray());
            return;
        }
        file->seek(from);
        t.remaining = to - from + 1;
        t.status = 206;
        head(206, "Partial Content",
             "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                 '/' + QByteArray::number(size) + "\r\n",
             t.remaining);
    } else {
        t.remaining = size;
        t.status = 200;
        head(200, "OK", "Content-Type: application/octet-stream\r\n", size);
    }
    m_transfers.insert(socket, t);
    pump(socket);
}

void TvHttpServer::pump(QTcpSocket *socket)
{
    auto it = m_transfers.find(socket);
    if (it == m_transfers.end())
        return;
    Transfer &t = it.value();
    // Two blocks in flight at most: the socket drains one while the next is read.
    while (t.remaining > 0 && socket->bytesToWrite() < Block && !t.stalled) {
        qint64 n = qMin(Block, t.remaining);
        if (m_stallAfter > 0 && t.sent + n > m_stallAfter)
            n = m_stallAfter - t.sent;
        if (n <= 0) {
            t.stalled = true;
            EventLog::write(QStringLiteral("stall"), {{"path", t.path}, {"sent", double(t.sent)}});
            return;
        }
        const QByteArray block = t.file->read(n);
        if (block.isEmpty()) {
            socket->abort();
            return;
        }
        socket->write(block);
        t.sent += block.size();
        t.remaining -= block.size();
    }
    if (t.remaining == 0 && socket->bytesToWrite() == 0)
        finishTransfer(socket, true);
}

void TvHttpServer::finishTransfer(QTcpSocket *socket, bool whole)
{
    const Transfer t = m_transfers.take(socket);
    delete t.file;
    EventLog::write(
        QStringLiteral("http"),
        {{"path", t.path}, {"status", t.status}, {"bytes", double(t.sent)}, {"whole", whole}});
    if (whole)
        socket->disconnectFromHost();
}
