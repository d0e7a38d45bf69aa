/*
 * Serves files under the root over HTTP, one request per socket. A socket's bytes go to its
 * HttpRequestReader in m_requests until a request is complete; respond then answers with a
 * redirect or an error, or writes a header and records a Transfer in m_transfers. pump refills the
 * socket on each bytesWritten, and finishTransfer frees the file and logs once the body is out or
 * the client has gone.
 */
#include "tvhttpserver.h"

#include "eventlog.h"
#include "httprequestreader.h"
#include "httpresponsehead.h"
#include "peerbyterange.h"
#include "tvpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

namespace {
// Bytes per file read, and the queued amount below which pump reads another block.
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
            // A client leaving mid-body still gets its transfer logged, marked as not whole.
            if (m_transfers.contains(socket))
                finishTransfer(socket, false);
            m_requests.remove(socket);
            socket->deleteLater();
        });
    }
}

void TvHttpServer::onReadyRead(QTcpSocket *socket)
{
    // One request per connection: what follows the first is not read.
    if (m_transfers.contains(socket) || socket->property("answered").toBool()) {
        // Bytes after the first request are read and thrown away; "answered" stays set after the
        // transfer ends, so they are never parsed as a second request.
        socket->readAll();
        return;
    }
    HttpRequestReader &reader = m_requests[socket];
    reader.feed(socket->readAll());
    HttpRequestReader::Request request;
    switch (reader.next(&request)) {
    case HttpRequestReader::NeedMore:
        return;
    case HttpRequestReader::Bad:
        socket->abort();
        return;
    case HttpRequestReader::Complete:
        socket->setProperty("answered", true);
        respond(socket, request);
        return;
    }
}

void TvHttpServer::respond(QTcpSocket *socket, const HttpRequestReader::Request &request)
{
    const QByteArray rawPath = request.path;
    const QByteArray range = request.header("range");
    // The decoded path is mapped and logged, while Location headers reuse rawPath so percent
    // escapes go out as they were received.
    const QString path = QUrl::fromPercentEncoding(rawPath);

    auto head = [&](int status, const HttpResponseHead::Headers &headers, qint64 length) {
        socket->write(HttpResponseHead::make(status, headers, length, false));
    };
    auto answer = [&](int status, const HttpResponseHead::Headers &headers) {
        head(status, headers, 0);
        socket->disconnectFromHost();
        EventLog::write(QStringLiteral("http"), {{"path", path},
                                                 {"range", QString::fromLatin1(range)},
                                                 {"status", status},
                                                 {"bytes", 0}});
    };

    // A target set through setRedirectTo wins over the redirect flag and over any file.
    if (!m_redirectTo.isEmpty()) {
        answer(302, {{"Location", QByteArray(m_redirectTo).replace("{path}", rawPath)}});
        return;
    }
    if (m_redirect && !path.startsWith(QLatin1String("/redirected/"))) {
        answer(302, {{"Location", "/redirected" + rawPath}});
        return;
    }
    QString tvPath = path;
    if (m_redirect)
        tvPath = path.mid(int(strlen("/redirected")));
    const QString local = TvPaths::localPath(m_root, tvPath);
    auto *file = new QFile(local, this);
    // An empty local path means the request left the root; folders and files that cannot be opened
    // also get 404.
    if (local.isEmpty() || !QFileInfo(local).isFile() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        answer(404, {});
        return;
    }
    const qint64 size = file->size();
    Transfer t;
    t.file = file;
    t.path = path;
    const PeerByteRange part = PeerByteRange::parse(range, size);
    // Only Unsatisfiable gets 416 and only Part gets 206; any other kind is served whole as 200.
    if (part.kind == PeerByteRange::Unsatisfiable) {
        delete file;
        answer(416, {{"Content-Range", "bytes */" + QByteArray::number(size)}});
        return;
    }
    if (part.kind == PeerByteRange::Part) {
        // pump reads from this position on, so a ranged body starts at part.first.
        file->seek(part.first);
        t.remaining = part.length();
        t.status = 206;
        head(
            206,
            {{"Content-Range", "bytes " + QByteArray::number(part.first) + '-' +
                                   QByteArray::number(part.last) + '/' + QByteArray::number(size)}},
            t.remaining);
    } else {
        t.remaining = size;
        t.status = 200;
        head(200, {{"Content-Type", "application/octet-stream"}}, size);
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
        // For example, with m_stallAfter at 5 MiB and a larger file, the first block is 4 MiB, the
        // next is cut to 1 MiB, and once 5 MiB are sent n is 0, which marks the transfer stalled.
        qint64 n = qMin(Block, t.remaining);
        if (m_stallAfter > 0 && t.sent + n > m_stallAfter)
            n = m_stallAfter - t.sent;
        if (n <= 0) {
            // Once stalled, the loop condition stops every later pump, so the transfer waits for
            // the client to disconnect.
            t.stalled = true;
            EventLog::write(QStringLiteral("stall"), {{"path", t.path}, {"sent", double(t.sent)}});
            return;
        }
        const QByteArray block = t.file->read(n);
        // An empty read before the body is complete aborts the connection, since the header has
        // already promised the length.
        if (block.isEmpty()) {
            socket->abort();
            return;
        }
        socket->write(block);
        t.sent += block.size();
        t.remaining -= block.size();
    }
    // Finishing waits until the socket has sent everything, so the log and the disconnect follow
    // the last byte rather than the last write.
    if (t.remaining == 0 && socket->bytesToWrite() == 0)
        finishTransfer(socket, true);
}

void TvHttpServer::finishTransfer(QTcpSocket *socket, bool whole)
{
    // take removes the entry, so a later disconnect cannot finish the same transfer again.
    const Transfer t = m_transfers.take(socket);
    delete t.file;
    EventLog::write(
        QStringLiteral("http"),
        {{"path", t.path}, {"status", t.status}, {"bytes", double(t.sent)}, {"whole", whole}});
    if (whole)
        socket->disconnectFromHost();
}
